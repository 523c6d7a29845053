"""Encodes document trees as the bytes fuzz_tree_decoder.cpp turns back into
them, so the YAML writer's seeds can be written as trees rather than bytes.

A tree is a dict (a mapping; keys are texts), a list, a bool or a text. A
text is a str (its UTF-8), bytes (any bytes, valid UTF-8 or not), Tokens or
Repeat; the last two pick pieces of the decoder's token table by value."""
import dataclasses
import pathlib
import re

DECODER = pathlib.Path(__file__).resolve().parent / "fuzz_tree_decoder.cpp"

# The decoder's limits: how many children a list or mapping byte can ask
# for, how deep lists and mappings go, how long a raw text or a token run is.
MAX_CHILDREN = 5
MAX_DEPTH = 6
MAX_RAW = 255
MAX_TOKENS = 15
MAX_REPEATS = 71


@dataclasses.dataclass(frozen=True)
class Tokens:
    """Tokens of the decoder's table, one after the other."""
    pieces: tuple


@dataclasses.dataclass(frozen=True)
class Repeat:
    """A token repeated count times, each time followed by a blank (two when
    wide), then one more token: the decoder's long-text mode."""
    piece: str | bytes
    count: int
    end: str | bytes
    wide: bool = False


def _unescape(literal):
    # The C++ escapes the table uses; \x takes every hex digit that follows.
    out = bytearray()
    source = literal.encode("utf-8")
    at = 0
    while at < len(source):
        if source[at:at + 1] != b"\\":
            out += source[at:at + 1]
            at += 1
            continue
        escape = source[at + 1:at + 2]
        if escape == b"x":
            digits = re.match(rb"[0-9A-Fa-f]+", source[at + 2:]).group(0)
            out.append(int(digits, 16))
            at += 2 + len(digits)
            continue
        out += {b"t": b"\t", b"n": b"\n", b"r": b"\r", b"\"": b"\"", b"\\": b"\\"}[escape]
        at += 2
    return bytes(out)


def read_token_table(decoder=DECODER):
    """The decoder's kTokens, read from its source so that the seeds follow
    the table when it changes."""
    source = decoder.read_text(encoding="utf-8")
    table = re.search(r"kTokens = \{(.*?)\};", source, re.S).group(1)
    return [_unescape(literal) for literal in re.findall(r'"((?:[^"\\]|\\.)*)"sv', table)]


class TreeEncoder:
    def __init__(self, tokens=None):
        self.tokens = read_token_table() if tokens is None else tokens

    def token_index(self, piece):
        piece = piece.encode("utf-8") if isinstance(piece, str) else piece
        return self.tokens.index(piece)

    def encode_text(self, text):
        if isinstance(text, Tokens):
            _check(len(text.pieces) <= MAX_TOKENS, "too many tokens")
            return bytes([1, len(text.pieces)] + [self.token_index(piece) for piece in text.pieces])
        if isinstance(text, Repeat):
            _check(0 <= text.count <= MAX_REPEATS, "too many repeats")
            mode = 3 | (0x10 if text.wide else 0)
            return bytes([mode, self.token_index(text.piece), text.count, self.token_index(text.end)])
        raw = text.encode("utf-8") if isinstance(text, str) else text
        _check(len(raw) <= MAX_RAW, "raw text too long")
        return bytes([0, len(raw)]) + raw

    def encode(self, tree, depth=0):
        # The node byte: kind in its low three bits, child count above them;
        # the top bit is a boolean's value.
        if isinstance(tree, bool):
            return bytes([0x84 if tree else 0x04])
        if isinstance(tree, (list, dict)):
            _check(depth < MAX_DEPTH, "tree too deep")
            _check(len(tree) <= MAX_CHILDREN, "too many children")
        if isinstance(tree, list):
            return bytes([5 | len(tree) << 3]) + b"".join(self.encode(child, depth + 1) for child in tree)
        if isinstance(tree, dict):
            return bytes([6 | len(tree) << 3]) + b"".join(
                self.encode_text(key) + self.encode(value, depth + 1) for key, value in tree.items())
        return bytes([0]) + self.encode_text(tree)


def _check(condition, message):
    if not condition:
        raise ValueError("the tree decoder cannot express this: " + message)

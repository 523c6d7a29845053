"""The Compose file format's JSON schema (compose_file_schema.json beside this
file), checked with the validator of the draft the schema declares. The
end-to-end, real-client and real-engine tests all check their files with it."""

import json
import pathlib

SCHEMA = pathlib.Path(__file__).resolve().parent / "compose_file_schema.json"
SHOWN_ERRORS = 5


def same_uri(a, b):
    """Meta-schema URIs compare without their scheme and empty fragment:
    the schema writes https://json-schema.org/draft-07/schema, jsonschema
    knows http://json-schema.org/draft-07/schema#."""
    def key(uri):
        return (uri or "").split("://", 1)[-1].rstrip("#")
    return key(a) == key(b)


class ComposeSchema:
    def __init__(self, jsonschema):
        self.schema = json.loads(SCHEMA.read_text(encoding="utf-8"))
        declared = self.schema.get("$schema")
        drafts = [getattr(jsonschema, name) for name in dir(jsonschema)
                  if name.startswith("Draft") and name.endswith("Validator")]
        matching = [cls for cls in drafts
                    if same_uri(cls.META_SCHEMA.get("$id", cls.META_SCHEMA.get("id")), declared)]
        if not matching:
            raise RuntimeError("%s declares %s, a draft this jsonschema does not know" % (SCHEMA, declared))
        validator_class = matching[0]
        validator_class.check_schema(self.schema)
        self.validator = validator_class(self.schema, format_checker=validator_class.FORMAT_CHECKER)
        self.draft = validator_class.__name__

    def problems(self, document):
        """What in the loaded document breaks the schema, in one line; empty when nothing does."""
        errors = sorted(self.validator.iter_errors(document), key=lambda e: list(map(str, e.absolute_path)))
        shown = ["%s: %s" % ("/".join(map(str, e.absolute_path)) or "(top)", e.message)
                 for e in errors[:SHOWN_ERRORS]]
        if len(errors) > SHOWN_ERRORS:
            shown.append("and %d more" % (len(errors) - SHOWN_ERRORS))
        return "; ".join(shown)

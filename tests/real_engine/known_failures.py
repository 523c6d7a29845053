"""Round-trip checks that the exporter does not pass yet. They run on every
suite run all the same: a listed check that fails is reported as a known
failure; a listed check that passes fails the run, naming itself, so that it
is taken off this list and guarded from then on."""

NOT_CARRIED_YET = (
    "image pinned by digest",  # the listing cuts the digest off
    "tmpfs option",  # compose `tmpfs:`, docker run --tmpfs
    "tmpfs mount",  # docker run --mount type=tmpfs
    "restart retry count",  # on-failure:N
    "shared network mode",  # network_mode service:X, docker run --network container:X
    "network aliases",  # the service name answering on each network
    "bind propagation",  # rslave and the like
    "stable volume order",  # the engine reports mounts in a new order each time
)

# The switch: `KNOWN_FAILURES = ()` once the exporter carries all of them.
KNOWN_FAILURES = NOT_CARRIED_YET

"""Checks of the podman round trip that the exporter is known not to pass.
They run on every suite run all the same: a listed check that fails is
reported as a known failure; a listed check that passes fails the run,
naming itself, so that it is taken off this list and guarded from then on.
A listed name that matches no check fails the run too."""

# Every check is guarded today, both ways; a check name goes here only while
# the exporter is known to miss it.
KNOWN_FAILURES = ()

"""Checks of the podman round trip that the exporter is known not to pass.
They run on every suite run all the same: a listed check that fails is
reported as a known failure; a listed check that passes fails the run,
naming itself, so that it is taken off this list and guarded from then on.
A listed name that matches no check fails the run too."""

KNOWN_FAILURES = (
    # podman's own inspect reports its default log driver, k8s-file (its API
    # reports json-file): where `docker` is podman, every service gets
    # `logging: driver: k8s-file`.
    "same file both ways",
    # podman's own inspect gives the stop signal as a number (docker: a
    # text), which the exporter reads as unset: where `docker` is podman, a
    # service's own stop signal is lost and the image's comes back.
    "config: stop signal and timeout [shim]",
)

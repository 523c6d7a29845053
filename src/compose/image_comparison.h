#pragma once

#include <algorithm>
#include <string>

#include "docker/container_config.h"

namespace compose {

// Tells a container's own settings from those it inherited from its image:
// a Config value equal to the image's came from the image (or was set to
// the same), and the file leaves it to the image. Empty equals empty: a
// missing, null or empty value is the same everywhere. An image whose
// defaults are unknown has no value for anything, so every value the
// container holds counts as its own.
class ImageComparison {
public:
    ImageComparison(const docker::ContainerConfig& container, const docker::ContainerConfig* image)
        : container_(container), image_(image != nullptr ? *image : unknownImage()) {}

    template <typename T>
    bool differs(T docker::ContainerConfig::*member) const {
        return !(container_.*member == image_.*member);
    }

    // The image's Config: empty where its defaults are unknown.
    const docker::ContainerConfig& imageConfig() const { return image_; }

    bool imageHasLabel(const std::string& key, const std::string& value) const {
        return std::any_of(image_.Labels.begin(), image_.Labels.end(),
                           [&](const auto& label) { return label.first == key && label.second == value; });
    }

private:
    static const docker::ContainerConfig& unknownImage() {
        static const docker::ContainerConfig nothing;
        return nothing;
    }

    const docker::ContainerConfig& container_;
    const docker::ContainerConfig& image_;
};

}  // namespace compose

#include "platform/mapped_file.h"

namespace orvan::platform {

// A file in use cannot be cut short here, but a mapping keeps it from being replaced: the bytes
// are read into memory instead.
MappedFile::MappedFile(const std::filesystem::path& path) {
    (void)read_copy(path);
}

MappedFile::~MappedFile() = default;

bool MappedFile::damaged() const {
    return false;
}

}  // namespace orvan::platform

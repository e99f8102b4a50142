#include "platform/mapped_file.h"

#include <fstream>

namespace orvan::platform {

bool MappedFile::read_copy(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        m_error = "impossible d'ouvrir " + path.string();
        return false;
    }
    // Straight into the text, sized from the file; whatever it holds beyond that size after it.
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec && size > 0 && size < m_copy.max_size() / 2) {
        m_copy.resize(static_cast<std::size_t>(size));
        in.read(m_copy.data(), static_cast<std::streamsize>(m_copy.size()));
        m_copy.resize(static_cast<std::size_t>(in.gcount()));
    }
    if (!in.eof()) {
        char buf[1 << 16];
        while (in.read(buf, sizeof buf) || in.gcount() > 0) m_copy.append(buf, static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad()) {
        m_error = "erreur de lecture de " + path.string();
        m_copy.clear();
        return false;
    }
    m_data = m_copy.data();
    m_size = m_copy.size();
    m_ok = true;
    return true;
}

}  // namespace orvan::platform

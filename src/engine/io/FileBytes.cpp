#include "engine/io/FileBytes.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace Engine {

namespace {

// Closes the descriptor on every path out.
struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

} // namespace

std::shared_ptr<const FileBytes> FileBytes::FromString(std::string bytes) {
    std::shared_ptr<FileBytes> out(new FileBytes());
    out->m_copy = std::move(bytes);
    out->m_view = out->m_copy;
    return out;
}

std::shared_ptr<const FileBytes> FileBytes::Open(const std::filesystem::path& path) {
    Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) return nullptr;
    struct stat st {};
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    const auto size = static_cast<std::size_t>(st.st_size);

    std::shared_ptr<FileBytes> out(new FileBytes());
    if (size >= kMapThreshold) {
        // Populated at once: the pages are faulted in here (an I/O worker), not by the main thread.
        void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, file.fd, 0);
        if (map != MAP_FAILED) {
            out->m_map = map;
            out->m_mapSize = size;
            out->m_view = std::string_view(static_cast<const char*>(map), size);
            return out;
        }
        // Some file systems cannot map; reading still works.
    }
    out->m_copy.resize(size);
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::read(file.fd, out->m_copy.data() + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return nullptr;
        if (n == 0) break;  // the file shrank while being read
        done += static_cast<std::size_t>(n);
    }
    out->m_copy.resize(done);
    out->m_view = out->m_copy;
    return out;
}

FileBytes::~FileBytes() {
    if (m_map) ::munmap(m_map, m_mapSize);
}

} // namespace Engine

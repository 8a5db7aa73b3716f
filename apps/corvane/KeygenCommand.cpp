/*
 * Adds the keygen subcommand, which generates a key pair and writes it as two files into one
 * folder. Keygen first refuses to replace existing files unless forced, then creates the folder,
 * generates the pair and writes the private file before the public one. Failures go to stderr and
 * give exit code 1; the paths are printed only once both files are written.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "Commands.h"
#include "assets/ContentContract.h"
#include "lua/ScriptSigner.h"

namespace CorvaneCli {

namespace {

namespace fs = std::filesystem;

struct KeygenArgs {
    std::string out;
    bool force = false;
};

// Writes the file with the given permissions, also when it existed with looser ones.
bool WriteWithMode(const fs::path& path, const std::string& bytes, mode_t mode, std::string& error) {
    // The mode given to open counts only when the file is created, and the umask can take bits
    // away from it.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    // Setting the mode on the open descriptor makes it exact for new and old files alike, and it
    // happens before the first byte of the key is written.
    if (fd < 0 || ::fchmod(fd, mode) != 0) {
        error = "cannot write '" + path.string() + "': " + std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return false;
    }
    // write may take fewer bytes than asked, so the loop goes on from done: if 600 of 900 bytes
    // went out, the next call offers the last 300. A call interrupted by a signal is simply
    // repeated.
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = "cannot write '" + path.string() + "': " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    // close can report a write error that the earlier calls did not, so success is returned only
    // after it.
    if (::close(fd) != 0) {
        error = "cannot write '" + path.string() + "': " + std::strerror(errno);
        return false;
    }
    return true;
}

int Keygen(const KeygenArgs& a) {
    const fs::path dir = a.out;
    const fs::path privatePath = dir / "script_sign.pem";
    const fs::path publicPath = dir / Corvane::Service::ContentContract::kPublicKeyResource;
    std::error_code ec;
    if (!a.force) {
        // Both paths are checked before anything is written, so one existing file is enough to
        // leave both as they are.
        for (const fs::path& p : {privatePath, publicPath})
            if (fs::exists(p, ec)) {
                std::cerr << "corvane keygen: '" << p.string() << "' exists; give --force to replace it\n";
                return 1;
            }
    }
    fs::create_directories(dir, ec);
    if (ec) {
        std::cerr << "corvane keygen: cannot create '" << dir.string() << "': " << ec.message() << '\n';
        return 1;
    }
    try {
        auto pair = LuaFramework::ScriptSigner::GenerateKeyPair();
        std::string error;
        // The || stops at the first failure, so error describes the file that failed, and the
        // public file is not touched when the private one could not be written.
        if (!WriteWithMode(privatePath, pair.privatePem, 0600, error) ||
            !WriteWithMode(publicPath, pair.publicKeyText, 0644, error)) {
            std::cerr << "corvane keygen: " << error << '\n';
            return 1;
        }
    } catch (const std::exception& e) {
        std::cerr << "corvane keygen: " << e.what() << '\n';
        return 1;
    }
    std::cout << "wrote " << privatePath.string() << " (private, keep it out of the package)\n";
    std::cout << "wrote " << publicPath.string() << " (the package's key_ras.pub resource)\n";
    return 0;
}

} // namespace

void AddKeygenCommand(CLI::App& app, int& exitCode) {
    auto args = std::make_shared<KeygenArgs>();
    CLI::App* keygen = app.add_subcommand("keygen", "Make the RSA-1024 key pair that signs the scripts");
    keygen->add_option("--out", args->out, "Write DIR/script_sign.pem (private, mode 0600) and DIR/key_ras.pub")
        ->required();
    keygen->add_flag("--force", args->force, "Replace existing key files");
    keygen->callback([args, &exitCode] { exitCode = Keygen(*args); });
}

} // namespace CorvaneCli

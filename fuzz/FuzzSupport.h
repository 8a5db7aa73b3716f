#pragma once
// What the fuzz targets share.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "engine/log/Debug.h"

namespace CorvaneFuzz {

// Silences the host's console log (every input would print) and makes this process's scratch
// folder, "corvane-fuzz-TARGET-XXXXXX" in the temporary directory, removed at exit.
inline std::filesystem::path QuietScratchDir(const std::string& target) {
    Engine::Debug::set_stderrEnabled(false);
    static std::filesystem::path dir;
    std::string pattern = (std::filesystem::temp_directory_path() / ("corvane-fuzz-" + target + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) std::abort();
    dir = pattern;
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    });
    return dir;
}

} // namespace CorvaneFuzz

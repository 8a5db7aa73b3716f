#pragma once
// How far a file listing reaches: the directory's own files only, or its whole tree.
namespace Corvane {

enum class SearchOption { TopDirectoryOnly = 0, AllDirectories = 1 };

} // namespace Corvane

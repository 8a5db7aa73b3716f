#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/TempDir.h"

// The folders under src/ build on each other in layers, so no two of them may include each
// other, directly or round a longer loop. A folder is a node; lua/bind, the binding layer, is a
// node of its own. The boot sequence (core's App and Launcher) is the composition root: it
// creates every service and so sits above them all, while the rest of core (the service
// interfaces, platform paths, settings) is the base the services build on.

namespace {

namespace fs = std::filesystem;

const std::set<std::string> kCompositionRoot = {"core/App.h", "core/App.cpp", "core/Launcher.h",
                                                "core/Launcher.cpp"};

// The node of a path relative to src/ ("assets/AssetService.h" -> "assets").
std::string NodeOf(const std::string& path) {
    if (kCompositionRoot.count(path)) return "core:boot";
    if (path.rfind("lua/bind/", 0) == 0) return "lua/bind";
    return path.substr(0, path.find('/'));
}

struct Edge {
    std::string from, to, example;  // example: "<file> includes <header>"
};

// Every include of one node's files by another's, one example each.
std::map<std::string, std::map<std::string, std::string>> IncludeGraph(const fs::path& src) {
    std::set<std::string> folders;
    for (const auto& entry : fs::directory_iterator(src))
        if (entry.is_directory()) folders.insert(entry.path().filename().string());
    const std::regex include(R"(^\s*#\s*include\s*[<"]([^">]+)[>"])");
    std::map<std::string, std::map<std::string, std::string>> graph;
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        const auto ext = entry.path().extension();
        if (!entry.is_regular_file() || (ext != ".h" && ext != ".hpp" && ext != ".cpp")) continue;
        const std::string file = fs::relative(entry.path(), src).generic_string();
        const std::string from = NodeOf(file);
        graph[from];
        std::ifstream in(entry.path());
        std::smatch m;
        for (std::string line; std::getline(in, line);) {
            if (!std::regex_search(line, m, include)) continue;
            const std::string header = m[1];
            if (header.find('/') == std::string::npos || !folders.count(header.substr(0, header.find('/')))) continue;
            const std::string to = NodeOf(header);
            if (to != from) graph[from].try_emplace(to, "src/" + file + " includes " + header);
        }
    }
    return graph;
}

// A loop in the graph as its edges, or nothing.
std::vector<Edge> FindCycle(const std::map<std::string, std::map<std::string, std::string>>& graph) {
    enum class Mark { None, OnPath, Done };
    std::map<std::string, Mark> marks;
    std::vector<std::string> path;
    std::vector<Edge> cycle;
    auto visit = [&](auto&& self, const std::string& node) -> bool {
        marks[node] = Mark::OnPath;
        path.push_back(node);
        if (auto it = graph.find(node); it != graph.end())
            for (const auto& [next, example] : it->second) {
                if (marks[next] == Mark::OnPath) {
                    auto start = std::find(path.begin(), path.end(), next);
                    for (auto p = start; p != path.end(); ++p) {
                        const std::string& to = p + 1 == path.end() ? next : *(p + 1);
                        cycle.push_back({*p, to, graph.at(*p).at(to)});
                    }
                    return true;
                }
                if (marks[next] == Mark::None && self(self, next)) return true;
            }
        path.pop_back();
        marks[node] = Mark::Done;
        return false;
    };
    for (const auto& [node, edges] : graph)
        if (marks[node] == Mark::None && visit(visit, node)) break;
    return cycle;
}

std::string Describe(const std::vector<Edge>& cycle) {
    std::string text;
    for (const auto& e : cycle) text += "\n  " + e.from + " -> " + e.to + "  (" + e.example + ")";
    return text;
}

} // namespace

TEST(FolderLayers, NoTwoFoldersOfTheSourcesIncludeEachOther) {
    const auto graph = IncludeGraph(fs::path(CORVANE_SOURCE_DIR) / "src");
    ASSERT_TRUE(graph.count("assets") && graph.count("core") && graph.count("core:boot") && graph.count("engine"));
    const auto cycle = FindCycle(graph);
    EXPECT_TRUE(cycle.empty()) << "the folders include each other in a loop:" << Describe(cycle);
}

// The check itself, on small trees: it must see a loop where there is one, and only there.
TEST(FolderLayers, TheCheckFindsLoopsAndOnlyLoops) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> files;  // path under src/, its text
        std::vector<std::string> loop;                          // the nodes of the loop found
    } cases[] = {
        {"two folders",
         {{"a/A.h", "#include <b/B.h>\n"}, {"b/B.cpp", "  #  include \"a/A.h\" // why\n"}},
         {"a", "b"}},
        {"round three folders",
         {{"a/A.h", "#include \"b/B.h\"\n"}, {"b/B.h", "#include \"c/C.h\"\n"}, {"c/C.cpp", "#include \"a/A.h\"\n"}},
         {"a", "b", "c"}},
        {"layers",
         {{"a/A.h", "#include \"b/B.h\"\n// #include \"c/C.h\"\n"},
          {"b/B.h", "#include \"b/Other.h\"\n#include <x/Y.h>\n#include \"Local.h\"\n"},
          {"c/C.h", "#include \"a/A.h\"\n"}, {"c/C.txt", "#include \"b/B.h\"\n"}},
         {}},
        {"the boot files may include everything",
         {{"core/App.cpp", "#include \"assets/S.h\"\n"}, {"core/Launcher.cpp", "#include \"core/App.h\"\n"},
          {"core/App.h", "#include \"core/IService.h\"\n"}, {"assets/S.h", "#include \"core/IService.h\"\n"}},
         {}},
        {"but nobody below may include them",
         {{"core/App.cpp", "#include \"assets/S.h\"\n"}, {"assets/S.cpp", "#include \"core/App.h\"\n"}},
         {"assets", "core:boot"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CorvaneTest::TempDir root;
        for (const auto& [path, text] : c.files) root.Write(std::string("src/") + path, text);
        const auto cycle = FindCycle(IncludeGraph(root / "src"));
        std::vector<std::string> nodes;
        for (const auto& e : cycle) nodes.push_back(e.from);
        EXPECT_EQ(nodes, c.loop) << Describe(cycle);
    }
}

// The framework classes scripts see: each is a global table with the members it exports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lua/bind/ClassRegistry.h"
#include "support/LuaFixture.h"
#include "support/SteppedPlayer.h"

namespace {

using Engine::Lua::ClassRegistry;
using Engine::Lua::ExportKind;

// The pointers refer to string literals, so the table can be copied and read without owning any
// text.
struct ExportedNames {
    const char* cls;
    std::vector<const char*> names;  // what scripts are promised under this class
};

// A lower bound for each class: a listed name that is missing fails the test, while an extra
// exported member does not. The names are matched exactly as scripts write them, so a spelling
// such as StopCoroutin has to stay the same here and in the bindings.
const ExportedNames kExpected[] = {
    {"Platform",
     {"Unknown", "Windows", "OSX", "Android", "iOS", "isMobile", "platformName", "streamingAssetsPath",
      "streamingAssetsUrl", "persistentDataPath", "persistentDataUrl", "runtimeAssetsPath", "runtimeAssetsUrl",
      "runtimeAssetBundlePath", "runtimeAssetBundleUrl", "SimulateAssetBundleInEditor"}},
    {"Settings", {"Init", "GetInt", "GetFloat", "GetString", "GetBool", "Set"}},
    {"MonoStringData", {"get_Item", "set_Item", "Get"}},
    {"AssetService",
     {"Init", "Restart", "GetAssetBundleFullHashPath", "CheckUserBundleDirOrAppExistBundle", "instance",
      "servicename", "OsEnum", "ChanelEnum", "MainVersion", "SubVersion", "LoadManifest", "VerifyBundles",
      "LoadBundleFromFileAsync", "UnloadAssetBundle", "LoadAsset", "LoadAllAssets", "LoadScene", "LoadSceneInternal",
      "UnloadScene", "ClearAllAssets", "ClearUnusedAssets"}},
    {"CacheService", {"Init", "Cache", "Cache2", "CacheAssets", "CacheAssetsRef", "instance", "servicename"}},
    {"ObjectHolder", {"count", "get_Item", "Find", "Clear"}},
    {"MonoObjectHolder", {"count", "get_Item", "Find", "FindObject", "Clear"}},
    {"MonoSpriteHolder", {"count", "get_Item", "Find", "FindObject", "Clear"}},
    {"FileUtils",
     {"ReadBytesFromFile", "SetData", "GetData", "UnGetData", "Encrypt", "Encrypt_2", "Decrypt", "CopyDirectory",
      "SafelyCopyFile", "MakeSureDirExist", "MakeSureFileDirExists", "SafelyDeleteDir", "SafelyDeleteFile",
      "ResetDirectory", "ResetFile", "GetFileSize", "ExistsFile", "RenameFile", "WriteData", "WriteText",
      "GetMD5HashFromFile"}},
    {"DownloadService",
     {"breakPointResume", "maxDownloading", "netcheckInterval", "onProgress", "onComplete", "onBatchCount",
      "onBatchBytes", "Init", "Start", "DeleteEvent"}},
    {"HttpService", {"Init", "Get", "Post", "newPost", "GetByZipLength"}},
    {"ZipService", {"Init", "StartUnZip", "Instance", "servicename"}},
    {"ZipUtility", {"GetZipFileCount", "UnZip"}},
    {"ScheduleService",
     {"Init", "Dispose", "Update", "GetSid", "Start", "Suspend", "Resume", "Complete", "Abort", "Reset", "Restart",
      "Time", "Loop", "active", "servicename"}},
    {"TimeSchedule",
     {"Start", "Suspend", "Resume", "Reset", "Complete", "Abort", "Update", "Dispose", "GetTime", "GetDeltaTime",
      "interval", "ignoreTimeScale", "schedule"}},
    {"CoroutineService",
     {"Init", "instance", "Execute", "WaitForCoroutine", "WaitForSeconds", "WaitForSecondsRealtime",
      "WaitForEndOfFrame", "WaitForNextFrame", "WaitForFrames", "WaitForFixedUpdate", "WaitForWWW",
      "WaitForWWWImage", "WaitWhile", "WaitUntil", "StopCoroutin", "StopAllCoroutins"}},
    {"PoolService",
     {"Init", "Add", "CreatePool", "ContainsPool", "GetPool", "DeactivateAllInstances", "DestroyPool",
      "DestroyAllPools", "DestroyAllInactive", "ClearAllInstance", "instance", "servicename", "Pools"}},
};

class LuaExportsRegistry : public CorvaneTest::LuaFixture {
protected:
    CorvaneTest::SteppedPlayer player;  // static getters read the running application
};

// Checks in two directions. The promised names are looked up in the registry, then the members the
// registry holds are read through the Lua global, so a member that is registered but not listed
// above is tried from a script too.
TEST_F(LuaExportsRegistry, EveryFrameworkClassIsAGlobalWithItsExportedMembers) {
    for (const ExportedNames& e : kExpected) {
        SCOPED_TRACE(e.cls);
        const Engine::Lua::ExportedClass* cls = ClassRegistry::Find(e.cls);
        // Fatal, because cls is dereferenced right after. It also ends the loop, so the classes
        // that follow are not checked in that run.
        ASSERT_NE(cls, nullptr);
        // Not fatal, so one run reports all the names a class lacks.
        for (const char* name : e.names) EXPECT_NE(cls->Find(name), nullptr) << name;

        // A std::string is needed for the concatenations below, since two character pointers
        // cannot be added.
        const std::string global = e.cls;
        // Fatal as well: indexing a global that is not a table could raise a Lua error for each
        // member that follows.
        ASSERT_EQ(Eval("type(" + global + ")").AsString(), "table");
        // Walks what is registered rather than e.names, and the kind of the member decides what a
        // script must find under it.
        for (const auto& m : cls->members) {
            const std::string access = global + "." + m.name;
            switch (m.kind) {
                // Instance methods are found on the class table too, as plain functions; a colon
                // call on an object passes that object as the first argument.
                case ExportKind::Method:
                case ExportKind::StaticMethod:
                    EXPECT_EQ(Eval("type(" + access + ")").AsString(), "function") << m.name;
                    break;
                // A static event is an object in its own right, so its type is userdata and not
                // function.
                case ExportKind::StaticEvent:
                    EXPECT_EQ(Eval("type(" + access + ")").AsString(), "userdata") << m.name;
                    break;
                // For PoolService.instance the expression is pcall(function() return
                // PoolService.instance end), whose first result is true unless the read raised an
                // error.
                case ExportKind::StaticProperty:
                case ExportKind::Constant:
                    // Read through the class table: it must not raise (the value may be nil).
                    EXPECT_TRUE(Eval("pcall(function() return " + access + " end)").AsBool()) << m.name;
                    break;
                // A kind without a case of its own also ends up here and gets no check from the
                // script side.
                default:  // instance properties and events are read on objects
                    break;
            }
        }
    }
}

} // namespace

#include "app/AdminConfiguration.h"
#include "foundation/records/AdminLists.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace TestFile_app_AdminConfigurationTest {

using namespace Corvelane;

TEST(AdminConfiguration, FillsBothListsFromTheirArraysOnly)
{
    using List = std::vector<std::string>;
    struct Case {
        const char* name;
        std::optional<std::string> file;
        List models;
        List paths;
    };
    const Case cases[] = {
        {"both arrays",
         R"({"localAudioDevicesAllowedModelIds": ["a", "b"], "localLibrarySynchedPathes": ["/music"]})",
         {"a", "b"},
         {"/music"}},
        {"items that are not texts are skipped", R"({"localAudioDevicesAllowedModelIds": ["a", 3, null, ["b"]]})", {"a"}, {}},
        {"a member that is not a list", R"({"localLibrarySynchedPathes": "/music"})", {}, {}},
        {"not an object", R"(["a"])", {}, {}},
        {"damaged", R"({"localAudioDevicesAllowedModelIds": ["a")", {}, {}},
        {"deep nesting", std::string(100000, '['), {}, {}},
        {"missing file", std::nullopt, {}, {}},
    };
    for (const auto& c : cases) {
        Testing::TempDir dir;
        const std::string path = dir.file("adminconfig.json");
        if (c.file) std::ofstream(path) << *c.file;
        Controller::allowedAudioDeviceModelIds = {"left over"};
        Controller::syncedLibraryPaths = {"left over"};
        App::readAdministratorConfiguration(path);
        EXPECT_EQ(Controller::allowedAudioDeviceModelIds, c.models) << c.name;
        EXPECT_EQ(Controller::syncedLibraryPaths, c.paths) << c.name;
    }
}

}  // namespace TestFile_app_AdminConfigurationTest

// tickrack_lv2_ttl MACHINE.so FOLDER BUNDLE_DIR: writes manifest.ttl and FOLDER.ttl for the
// machine's bundle from the descriptor and value texts of the built machine itself, so that
// what a host reads cannot drift from what the machine is.
#include <cstdio>
#include <exception>
#include <fstream>

#include "engine/console.h"
#include "engine/machine_node.h"
#include "engine/timing.h"
#include "port_layout.h"
#include "turtle.h"

using namespace tickrack;

namespace {

void WriteFile(const engine::fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: tickrack_lv2_ttl MACHINE.so FOLDER BUNDLE_DIR\n");
        return 2;
    }
    try {
        const std::string folder = argv[2];
        const engine::fs::path bundle = argv[3];
        engine::Console console(stderr, stderr);
        const MasterInfo master = engine::MakeMasterInfo(engine::Timing{});
        engine::MachineNode node(folder, engine::MachineLibrary::Load(argv[1]), &master, console);
        node.Init(nullptr);
        if (node.info().maxTrackCount > 0) node.SetTrackCount(node.info().minTrackCount);
        engine::fs::create_directories(bundle);
        WriteFile(bundle / "manifest.ttl", lv2::ManifestTurtle(folder));
        WriteFile(bundle / (folder + ".ttl"), lv2::PluginTurtle(node, lv2::LayOutPorts(node.info()), folder));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tickrack_lv2_ttl: %s\n", e.what());
        return 1;
    }
}

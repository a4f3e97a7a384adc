// datafile_tool: writes the game data file of the compiled game linked into this executable.
//
// Usage: datafile_tool OUTPUT [-variant NAME] [-name NAME] [-size WIDTH HEIGHT] [-speed FPS] [-flags N]
//
// The linked game describes its parts (scripts, global scripts, objects with their events,
// rooms) through Game_DescribeDataFile by compiled function name; code indices come from the
// game's compiled-script table, which the game hands over through Game_InitCompiledCodeLink.
// An executable without a game writes a file holding only the header and the options.
#include "tools/datafile/DataFileWriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Defined by the compiled game when one is linked in.
extern "C" __attribute__((weak)) void Game_InitCompiledCodeLink(CompiledCodeLink* link);
__attribute__((weak)) void Game_DescribeDataFile(datafile::DataFileWriter& writer, const std::string& variant);

namespace {


int Usage()
{
    fprintf(stderr, "usage: datafile_tool OUTPUT [-variant NAME] [-name NAME] [-size WIDTH HEIGHT] [-speed FPS] [-flags N]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argv[1][0] == '-') return Usage();
    CompiledCodeLink link {};
    const bool haveGame = Game_InitCompiledCodeLink != nullptr;
    if (haveGame) Game_InitCompiledCodeLink(&link);
    datafile::DataFileWriter writer(link.compiledScripts, link.compiledFunctionCount);
    std::string variant;
    for (int i = 2; i + 1 < argc; ++i)
        if (strcmp(argv[i], "-variant") == 0) variant = argv[i + 1];
    if (Game_DescribeDataFile) Game_DescribeDataFile(writer, variant);

    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        auto need = [&](int n) { return i + n < argc; };
        if (a == "-variant" && need(1)) ++i;
        else if (a == "-name" && need(1)) writer.Header().gameName = argv[++i];
        else if (a == "-size" && need(2)) {
            writer.Header().windowWidth = atoi(argv[++i]);
            writer.Header().windowHeight = atoi(argv[++i]);
        } else if (a == "-speed" && need(1)) writer.Header().gameSpeed = static_cast<float>(atof(argv[++i]));
        else if (a == "-flags" && need(1)) writer.Header().optionFlags = static_cast<uint32_t>(strtoul(argv[++i], nullptr, 0));
        else return Usage();
    }

    std::string error;
    if (!writer.WriteFile(argv[1], &error)) {
        fprintf(stderr, "datafile_tool: %s\n", error.c_str());
        return 1;
    }
    printf("wrote %s\n", argv[1]);
    return 0;
}

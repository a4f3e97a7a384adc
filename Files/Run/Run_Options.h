// The options chunk (OPTN) and the "Linux" section of options.ini: option values and defaults.
#ifndef RUNNER_RUN_RUN_OPTIONS_H
#define RUNNER_RUN_RUN_OPTIONS_H

#include <cstdint>
#include <string>

class CIniFile;
class ImageBounds;

// Option values. Those reset by ResetOptions come first; "initial" values keep what an
// earlier load set.
struct OptionValues {
    bool startFullscreen = false;
    bool switchA = false;
    bool switchB = false;
    bool showCursor = true;
    int32_t numberA = 100;
    bool switchC = false;
    bool switchD = false;
    uint32_t windowColour = 0xFFFFFF;
    bool displayModeTest = false;
    int32_t numberB = 0, numberC = 0, numberD = 0, numberE = 0, numberF = 0;
    bool switchE = false;
    bool sixSwitches[6] = {true, true, true, true, true, true};   // flags 9 to 14
    bool switchF = false;
    bool switchG = true;
    bool switchH = false;
    int32_t numberG = 255;
    bool switchI = true;
    bool switchL = false;
    bool everyErrorFatal = false;
    bool unsetVariableValue = false;    // unset variables read 12345678.9
    // Name/value pairs kept as the game's constants (memory-manager texts).
    char** pairNames = nullptr;
    char** pairValues = nullptr;
    int32_t pairCount = 0;

    // ---- initial values
    bool audioGroups = false;
    const char* nameText = nullptr;     // inside the data-file image
    bool switchJ = false, switchK = false, switchM = false;
    bool fileSandboxOff = false;
};

// Settings the options chunk and options.ini change but that outlive a load. The sleep
// margin, debug and trace switches are the command line's (g_CommandLine), which these override.
struct OptionSettings {
    uint32_t drawColour = 0;
    uint32_t defaultDrawColour = 0;
    bool drawColourSet = false;
    int32_t versionMajor = 0;
    int32_t versionMinor = 0;
    std::string displayName;            // options.ini DisplayName
    bool orientLandscape = true, orientLandscapeFlipped = true, orientPortrait = true, orientPortraitFlipped = true;
};

extern OptionValues g_Options;
extern OptionSettings g_OptionSettings;
// The header version the old layout consults for switch M (set by the loader).
extern int32_t g_OptionsHeaderVersion;

// Sets the per-load defaults and frees the pairs of an earlier load; error dialogs shown again.
void ResetOptions();
// Checks the chunk's fields, pairs and strings against the chunk and the file; answers false
// with the reason in *error. A new-layout chunk of another layout number passes (it is ignored).
bool ValidateOptionsChunk(const uint8_t* payload, uint32_t length, const ImageBounds& image, std::string* error);
// Reads a chunk that passed ValidateOptionsChunk; false (nothing read past the marker) for a
// new-layout chunk whose layout number is not 2.
bool ReadOptionsChunk(const uint8_t* payload, uint32_t length, const ImageBounds& image);
// Reads the section "Linux" of a loaded options file.
void ReadLinuxIniOptions(const CIniFile& ini);

#endif

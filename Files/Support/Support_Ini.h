// A small ini file reader: [section] headers and key=value lines, looked up exactly.
#ifndef RUNNER_SUPPORT_SUPPORT_INI_H
#define RUNNER_SUPPORT_SUPPORT_INI_H

#include <map>
#include <string>
#include <utility>

class CIniFile {
public:
    // Reads and parses the file; false when it cannot be read.
    bool Load(const char* path);
    // Parses text in ini form (replaces anything loaded before).
    void LoadFromText(const std::string& text);
    // The value of key in section, or null when either is missing.
    const char* ReadString(const char* section, const char* key) const;

private:
    std::map<std::pair<std::string, std::string>, std::string> m_values;
};

#endif

// Ini file parsing: sections, key=value pairs, ';' and '#' comment lines.
#include "Files/Support/Support_Ini.h"

#include <fstream>
#include <sstream>

namespace {

std::string Trim(const std::string& s)
{
    const size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return "";
    const size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

} // namespace

bool CIniFile::Load(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream text;
    text << in.rdbuf();
    LoadFromText(text.str());
    return true;
}

// Lines outside any section belong to the section "". A later duplicate key wins.
void CIniFile::LoadFromText(const std::string& text)
{
    m_values.clear();
    std::istringstream in(text);
    std::string line, section;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line[0] == '[') {
            const size_t close = line.find(']');
            section = Trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        m_values[{section, Trim(line.substr(0, eq))}] = Trim(line.substr(eq + 1));
    }
}

const char* CIniFile::ReadString(const char* section, const char* key) const
{
    auto it = m_values.find({section, key});
    return it == m_values.end() ? nullptr : it->second.c_str();
}

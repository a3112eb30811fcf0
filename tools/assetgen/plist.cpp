// Property-list writer.
#include "assetgen/plist.h"

#include <cstdio>
#include <map>

namespace moor::assetgen {

namespace {

std::string real(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6f", v);
    std::string s = buf;
    // Shortest stable text: trim trailing zeros but keep one digit after the point.
    while (s.size() > 1 && s.back() == '0' && s[s.size() - 2] != '.') s.pop_back();
    // A tiny negative such as -0.0000001 rounds to -0.000000 and trims to -0.0, so the sign is
    // dropped here.
    if (s == "-0.0") s = "0.0";
    return s;
}

}  // namespace

std::string xmlEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string particlePlist(const Particle& particle) {
    std::map<std::string, std::string> values;
    for (auto it = particle.emitter.begin(); it != particle.emitter.end(); ++it) {
        const Json& v = *it;
        if (v.is_number_integer())
            values[it.key()] = "<integer>" + std::to_string(v.get<long long>()) + "</integer>";
        else if (v.is_number())
            values[it.key()] = "<real>" + real(v.get<double>()) + "</real>";
        else
            values[it.key()] = "<string>" + xmlEscape(v.get<std::string>()) + "</string>";
    }
    // Set after the loop, so it replaces an emitter entry of the same name.
    values["textureFileName"] = "<string>" + xmlEscape(particle.texture) + "</string>";
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n<dict>\n";
    // Values are already escaped and tagged; only the key still needs escaping.
    for (const auto& [key, value] : values)
        out += "\t<key>" + xmlEscape(key) + "</key>\n\t" + value + "\n";
    out += "</dict>\n</plist>\n";
    return out;
}

}  // namespace moor::assetgen

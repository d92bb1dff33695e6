// The plug-ins' names in the LV2 world: one URI per machine under the project's own base,
// stable across builds because it is made from the machine's folder name only.
#pragma once

#include <string>

namespace tickrack::lv2 {

constexpr const char* UriBase = "http://tickrack.example.org/lv2/";

inline std::string PluginUri(const std::string& folder) { return UriBase + folder; }

// Keys of the saved state, under the plug-in's own URI.
inline std::string StateKey(const std::string& folder, const char* what) { return PluginUri(folder) + "#" + what; }

// The plug-in binary inside a bundle, and the folders the machine and its libraries go in.
inline std::string BinaryName(const std::string& folder) { return folder + "_lv2.so"; }
constexpr const char* BundleMachineFolder = "machines";

}  // namespace tickrack::lv2

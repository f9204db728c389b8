#pragma once

// Whether this process has any Qt library mapped, as /proc/self/maps lists them.

#include <fstream>
#include <string>

namespace mapped {

inline bool qtMapped() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find("/libQt6") != std::string::npos) return true;
  return false;
}

}  // namespace mapped

// The fixture show folder "full" as the readers give it, and helpers to compare and make shows.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "ShowData.h"

namespace showtest {

struct ControllerView {
  std::string name, comPort, vendor, model;
  int32_t id, channels, start, end;
  bool operator==(const ControllerView& o) const {
    return std::tie(name, comPort, vendor, model, id, channels, start, end) ==
           std::tie(o.name, o.comPort, o.vendor, o.model, o.id, o.channels, o.start, o.end);
  }
};

// So that a failed comparison shows the fields.
inline void PrintTo(const ControllerView& c, std::ostream* os) {
  *os << "{" << c.name << ", port " << c.comPort << ", " << c.vendor << ", " << c.model << ", id "
      << c.id << ", channels " << c.channels << ", " << c.start << ".." << c.end << "}";
}

// The fields of each record, of a list of pointers of any kind.
template <typename Records>
std::vector<ControllerView> controllerViews(const Records& records) {
  std::vector<ControllerView> views;
  for (const auto& c : records) {
    views.push_back({c->m_strName.GetString(), c->m_strComPort.GetString(),
                     c->m_strVendor.GetString(), c->m_strModel.GetString(), c->m_nId,
                     c->m_nChannels, c->m_nStart, c->m_nEnd});
  }
  return views;
}

// The controllers of the folder's networks file, read from channel 0; the next free channel
// after them is 1856.
inline const std::vector<ControllerView> kFullControllers = {
    {"Front", "10.0.0.5", "Falcon", "F16V4", 3, 682, 0, 681},
    {"Garage", "", "Generic", "DMX Dongle", 0, 0, 682, 0},
    {"Roof", "10.0.0.9", "Kulp", "K32", -12, 1024, 682, 1705},
    {"Front", "", "Falcon", "F4", 9, 100, 1706, 1805},
    {"", "10.0.0.12", "Other", "", 0, 50, 1806, 1855},
};
const int32_t kFullNextChannel = 1856;

// What the folder's two files give, in g_models order (ascending unsigned start).
inline const char kFullModelsCsv[] =
    "tree 2,,,Front,X:,0,1\n"
    ",,Single Line,Front,Front:1,1,2\n"
    "lower no,,,no controller,Roof:3,3,97\n"
    "Tree,,Tree 360,Front,Front:  +100xyz,100,100\n"
    "Candy, Cane,Single Color,,Front,Front:200,200,100\n"
    "Star & Moon,,,Front,Front:300,300,100\n"
    "Caf\xe9,,,Front,Front:400,400,200\n"
    "Tree,,,Front,Front:600,600,82\n"
    "bush,,,Garage,300,682,0\n"
    "Bush,,,Garage,X:abc,682,12\n"
    "_Arch,,,Roof,A:12:99,694,13\n"
    "Arch,RGB Nodes,Arches,Roof,Roof:25,707,975\n"
    "arch,,,Roof,Roof:1000,1682,200\n"
    "Wreath,,,Roof,Roof:1200,1882,-1887\n"
    "Ghost,,,Missing,X:-5,-5,1861\n";

// The piece, that many times over.
inline std::string repeat(const std::string& piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

}  // namespace showtest

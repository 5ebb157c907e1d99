// The show data: controllers, models and saved intensities, and the program-wide lists of them.
#pragma once

#include <cstdint>
#include <vector>

#include "CString.h"

// One controller of norvex_networks.xml.
class CControllerRecord {
 public:
  CControllerRecord() = default;

  CString m_strComPort;  // of the first counted network that has a non-empty one
  CString m_strName;
  CString m_strVendor;
  CString m_strModel;
  int32_t m_nId = 0;
  int32_t m_nChannels = 0;  // sum of the counted networks' MaxChannels
  int32_t m_nStart = 0;     // first channel of the block, from 0
  int32_t m_nEnd = 0;       // last channel of the block; 0 while no network is counted
};

// One model of norvex_rgbeffects.xml.
class CModelRecord {
 public:
  CModelRecord() = default;

  CString m_strStartChannel;
  CString m_strName;
  CString m_strStringType;
  CString m_strDisplayAs;
  CString m_strController;
  uint32_t m_nStart = 0;  // absolute first channel within a frame; the sort key of g_models
  int32_t m_nChannels = 0;
  uint32_t m_nIntensity = 100;  // percent; 100 leaves the model unchanged
};

// One saved intensity, from a MODEL line of Config.txt.
class CModelIntensity {
 public:
  CModelIntensity() = default;

  CString m_strName;
  int32_t m_nIntensity = 100;
};

// The three record lists own what they point to; ClearAllData deletes it.
extern std::vector<CControllerRecord*> g_controllers;     // file order
extern std::vector<CModelRecord*> g_models;               // ascending m_nStart, ties in file order
extern std::vector<uint32_t> g_nameOrder;                 // positions in g_models, by name
extern std::vector<CModelIntensity*> g_savedIntensities;  // order of the MODEL lines

// The model list export in the working folder, rewritten by each reading of the models.
extern const char kModelsFileName[];

// True when the document that the models reader last loaded holds the models it reads: a show
// whose models file could not be read has none.
bool ShowModelsWereRead();

// Orders g_nameOrder by model name, case ignored; equal names keep g_models order.
void RebuildNameOrder();

// The decimal number at the start of a text as atoi reads it (blanks, a sign, the digits up to
// the first other character; 0 when there are none, also for null), held at the 32-bit limits
// where atoi would overflow.
int32_t DecimalValue(const char* text);

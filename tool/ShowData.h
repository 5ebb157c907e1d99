// The show data: controllers, models and saved intensities, the program-wide lists of them, and
// the readers of the show folder's two files, which turn a parsed document into records.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CString.h"
#include "ListLines.h"

namespace tinyxml2 {
class XMLDocument;
}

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

// The three record lists own what they point to; DeleteShowRecords deletes it.
extern std::vector<CControllerRecord*> g_controllers;     // file order
extern std::vector<CModelRecord*> g_models;               // ascending m_nStart, ties in file order
extern std::vector<uint32_t> g_nameOrder;                 // positions in g_models, by name
extern std::vector<CModelIntensity*> g_savedIntensities;  // order of the MODEL lines

// The model list export in the working folder, rewritten by each reading of a whole show.
extern const char kModelsFileName[];

// Deletes every controller, model and saved intensity and empties the four lists.
void DeleteShowRecords();

// Orders g_nameOrder by model name, case ignored; equal names keep g_models order.
void RebuildNameOrder();
// The positions of the models in that order.
std::vector<uint32_t> NameOrder(const std::vector<CModelRecord*>& models);

// The decimal number at the start of a text as atoi reads it (blanks, a sign, the digits up to
// the first other character; 0 when there are none, also for null), held at the 32-bit limits
// where atoi would overflow.
int32_t DecimalValue(const char* text);

// What loading a show file found: whether it exists, as the folder's test sees it, and why it
// did not load (empty when it did).
struct ShowFileLoad {
  bool exists = false;
  std::string fault;
};

// Loads a show file into the document, emptied first, opened so that a pipe or a device of its
// name cannot hang the program. exists: whether the folder's test finds the file there. A
// missing file is no fault and leaves the document empty, as the loader leaves it for a file it
// cannot open.
ShowFileLoad LoadShowFile(const char* path, bool exists, tinyxml2::XMLDocument& document);

// The report of a show file that exists but did not load, or whose document lacks the element
// its reader reads (rootFound false; noRoot says which): "Could not read <path>: <reason>".
// Empty for a file that read whole or is missing.
CString ShowFileFault(const char* path, const ShowFileLoad& load, bool rootFound,
                      const char* noRoot);

// What the controllers reader found in a parsed norvex_networks.xml.
struct ControllersRead {
  bool rootFound = false;  // the document holds a Networks element
  std::vector<std::unique_ptr<CControllerRecord>> controllers;  // in file order
  int32_t nextChannel = 0;  // the first channel after the last block
};

// The Controller elements of the document's Networks element, each given the next block of
// channels from firstChannel on, as long as its networks of type "E131" have channels.
ControllersRead ReadControllers(const tinyxml2::XMLDocument& document, int32_t firstChannel);

// What the models reader found in a parsed norvex_rgbeffects.xml.
struct ModelsRead {
  bool modelsFound = false;  // the document holds a zorb element with a models element
  // Ascending start, compared unsigned; equal starts in file order.
  std::vector<std::unique_ptr<CModelRecord>> models;
};

// Whether the document holds the models element that the models reader reads.
bool DocumentHoldsModels(const tinyxml2::XMLDocument& document);

// The model elements that name a start and a controller. A model's start is the offset after
// the first ':' of its StartChannel plus the start of the first controller of its controller's
// name; each model runs up to the next one's start, the last one up to nextChannel.
ModelsRead ReadModels(const tinyxml2::XMLDocument& document,
                      const std::vector<CControllerRecord*>& controllers, int32_t nextChannel);

// Gives each model the percent of the first saved intensity of its name (case counts), taken as
// stored; a model without one keeps its percent.
void ApplySavedIntensities(const std::vector<CModelRecord*>& models,
                           const std::vector<CModelIntensity*>& saved);

// Replaces Models.csv with one line per model, in the order given. Texts go out as they stand:
// a comma in a name shifts the later columns. The file is replaced whole or not at all; a
// failure leaves the old one and says nothing.
void WriteModelsCsv(const std::vector<CModelRecord*>& models);

// The model list's lines, one for each position in nameOrder, in that order.
ListLines ModelListLines(const std::vector<CModelRecord*>& models,
                         const std::vector<uint32_t>& nameOrder);

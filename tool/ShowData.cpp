// The show data: lists, name order, the controllers and models readers, Models.csv, model list.
#include "ShowData.h"

#include <fcntl.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>

#include "Norvex_DimmingDlg.h"
#include "RegularFile.h"
#include "ReplacementFile.h"

std::vector<CControllerRecord*> g_controllers;
std::vector<CModelRecord*> g_models;
std::vector<uint32_t> g_nameOrder;
std::vector<CModelIntensity*> g_savedIntensities;
const char kModelsFileName[] = "Models.csv";

namespace {

using tinyxml2::XMLAttribute;
using tinyxml2::XMLElement;
using tinyxml2::XMLNode;

// Channel numbers wrap around in 32 bits; unsigned arithmetic does that without overflow.
uint32_t Bits(int32_t n) { return static_cast<uint32_t>(n); }
int32_t Signed(uint32_t n) { return static_cast<int32_t>(n); }

// A large show's export goes out in pieces of about this size.
const size_t kModelsCsvPiece = size_t{1} << 20;

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool IsNamed(const XMLElement* element, const char* name) {
  return std::strcmp(element->Value(), name) == 0;
}

// An absent attribute reads as empty text.
const char* AttributeText(const XMLElement* element, const char* name) {
  const char* value = element->Attribute(name);
  return value != nullptr ? value : "";
}

void ReadControllerAttributes(const XMLElement* element, CControllerRecord& controller) {
  for (const XMLAttribute* attribute = element->FirstAttribute(); attribute != nullptr;
       attribute = attribute->Next()) {
    const char* name = attribute->Name();
    if (std::strcmp(name, "Id") == 0) {
      controller.m_nId = DecimalValue(attribute->Value());
    } else if (std::strcmp(name, "Name") == 0) {
      controller.m_strName = attribute->Value();
    } else if (std::strcmp(name, "Vendor") == 0) {
      controller.m_strVendor = attribute->Value();
    } else if (std::strcmp(name, "Model") == 0) {
      controller.m_strModel = attribute->Value();
    }
  }
}

// Only networks of type "E131" take channels of the controller's block.
void CountNetworks(const XMLElement* element, CControllerRecord& controller) {
  for (const XMLElement* network = element->FirstChildElement(); network != nullptr;
       network = network->NextSiblingElement()) {
    if (!IsNamed(network, "network")) continue;
    if (std::strcmp(AttributeText(network, "NetworkType"), "E131") != 0) continue;
    if (controller.m_strComPort.IsEmpty()) {
      controller.m_strComPort = AttributeText(network, "ComPort");
    }
    // Without MaxChannels the network adds nothing.
    const int32_t channels = DecimalValue(network->Attribute("MaxChannels"));
    controller.m_nChannels = Signed(Bits(controller.m_nChannels) + Bits(channels));
    controller.m_nEnd = Signed(Bits(controller.m_nStart) + Bits(controller.m_nChannels) - 1u);
    g_nNextChannel = Signed(Bits(controller.m_nEnd) + 1u);
  }
}

// A "model" element that names a start and a controller, as a record; null for any other.
CModelRecord* NewModel(const XMLElement* element,
                       const std::unordered_map<std::string, int32_t>& controllerStarts) {
  const char* startChannel = AttributeText(element, "StartChannel");
  if (*startChannel == '\0') return nullptr;
  const char* controllerName = AttributeText(element, "Controller");
  if (*controllerName == '\0' || std::strcmp(controllerName, "No Controller") == 0) return nullptr;

  auto* model = new CModelRecord;
  model->m_strController = controllerName;
  model->m_strStartChannel = startChannel;
  // The offset within the controller follows the first ':'; what comes before is not used.
  const char* colon = std::strchr(startChannel, ':');
  uint32_t start = colon != nullptr ? Bits(DecimalValue(colon + 1)) : 0u;
  const auto controller = controllerStarts.find(controllerName);
  if (controller != controllerStarts.end()) start += Bits(controller->second);
  model->m_nStart = start;
  model->m_strName = AttributeText(element, "name");
  model->m_strDisplayAs = AttributeText(element, "DisplayAs");
  model->m_strStringType = AttributeText(element, "StringType");
  return model;
}

// Ascending unsigned start; a stable sort keeps models of equal starts in the file's order. The
// starts are sorted beside their records, so that comparing does not reach into every record.
void SortByStart() {
  std::vector<std::pair<uint32_t, CModelRecord*>> starts;
  starts.reserve(g_models.size());
  for (CModelRecord* model : g_models) starts.emplace_back(model->m_nStart, model);
  std::stable_sort(starts.begin(), starts.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t i = 0; i < starts.size(); ++i) g_models[i] = starts[i].second;
}

// Each model runs up to the next one's start; the last one up to the end of the channels.
void CountModelChannels() {
  for (size_t i = 0; i < g_models.size(); ++i) {
    const uint32_t next =
        i + 1 < g_models.size() ? g_models[i + 1]->m_nStart : Bits(g_nNextChannel);
    g_models[i]->m_nChannels = Signed(next - g_models[i]->m_nStart);
  }
}

// Texts go out as they stand: a comma in a name shifts the later columns. The file is replaced
// whole or not at all; a failure leaves the old one and says nothing.
void WriteModelsCsv() {
  os::ReplacementFile file;
  if (!file.open(kModelsFileName)) return;
  std::string text;
  for (const CModelRecord* model : g_models) {
    for (const CString* column :
         {&model->m_strName, &model->m_strStringType, &model->m_strDisplayAs,
          &model->m_strController, &model->m_strStartChannel}) {
      text += column->GetString();
      text += ',';
    }
    text += std::to_string(Signed(model->m_nStart));
    text += ',';
    text += std::to_string(model->m_nChannels);
    text += '\n';
    if (text.size() >= kModelsCsvPiece) {
      if (!file.write(text)) return;
      text.clear();
    }
  }
  if (file.write(text)) file.commit();
}

// Of saved entries with the same name the first applies; the percent is taken as stored.
void ApplySavedIntensities() {
  if (g_savedIntensities.empty()) return;
  std::unordered_map<std::string, int32_t> saved;
  for (const CModelIntensity* entry : g_savedIntensities) {
    saved.emplace(entry->m_strName.GetString(), entry->m_nIntensity);
  }
  for (CModelRecord* model : g_models) {
    const auto found = saved.find(model->m_strName.GetString());
    if (found != saved.end()) model->m_nIntensity = Bits(found->second);
  }
}

// The records of a large show lie all over memory in an order of their own: a walk over them in
// start or name order asks for each a few records ahead.
const size_t kAhead = 8;
void Prefetch(const CModelRecord& model) {
  __builtin_prefetch(&model.m_strName);
  __builtin_prefetch(&model.m_nIntensity);
}

// The percent holds no colon, so the name is what follows the line's first ':' and its blanks.
CString ModelListLine(const CModelRecord& model) {
  CString line(std::to_string(Signed(model.m_nIntensity)).c_str());
  line += " :  ";
  line += model.m_strName;
  return line;
}

// What loading a show file found: whether it exists, as the folder's test sees it, and why it
// did not load (empty when it did).
struct ShowFileLoad {
  bool exists = false;
  std::string fault;
};

// Loads a show file into g_xmlDoc, opened so that a pipe or a device of its name cannot hang
// the program. A missing file is no fault and leaves the document empty, as the loader leaves
// it for a file it cannot open.
ShowFileLoad LoadShowFile(const char* path) {
  ShowFileLoad load;
  g_xmlDoc.Clear();
  load.exists = FileExists(path) != 0;
  if (!load.exists) return load;
  const int fd = os::openRegularFile(path, O_RDONLY);
  FILE* file = fd >= 0 ? fdopen(fd, "rb") : nullptr;
  if (file == nullptr) {
    const int error = errno;
    if (fd >= 0) close(fd);
    // No regular file by now (replaced since the test): missing, as the test would find it.
    load.exists = fd >= 0 || (error != EISDIR && error != EINVAL);
    if (load.exists) load.fault = std::strerror(error);
    return load;
  }
  if (g_xmlDoc.LoadFile(file) != tinyxml2::XML_SUCCESS) load.fault = g_xmlDoc.ErrorStr();
  std::fclose(file);
  return load;
}

// A show file that exists but did not load, or lacks what its reader reads, is reported once
// by its reader; the reader still takes what the document holds. Gives the box's text, or an
// empty text for a file that read whole or is missing.
CString ReportShowFile(const char* path, const ShowFileLoad& load, bool rootFound,
                       const char* noRoot) {
  if (!load.exists || (load.fault.empty() && rootFound)) return CString();
  const CString text =
      CString("Could not read ") + path + ": " + (load.fault.empty() ? noRoot : load.fault.c_str());
  AfxMessageBox(text, MB_OK);
  return text;
}

}  // namespace

// A stable sort: names equal apart from case keep their start order. The names are sorted as
// copies side by side in one buffer, each beside its position, so that comparing does not reach
// into every record.
void RebuildNameOrder() {
  std::string names;
  std::vector<size_t> offsets(g_models.size());
  for (size_t i = 0; i < g_models.size(); ++i) {
    if (i + kAhead < g_models.size()) Prefetch(*g_models[i + kAhead]);
    offsets[i] = names.size();
    names.append(g_models[i]->m_strName.GetString()).push_back('\0');
  }
  struct Named {
    const char* name;
    uint32_t position;
  };
  std::vector<Named> named(g_models.size());
  for (size_t i = 0; i < named.size(); ++i) {
    named[i] = {names.data() + offsets[i], static_cast<uint32_t>(i)};
  }
  std::stable_sort(named.begin(), named.end(), [](const Named& a, const Named& b) {
    return AfxCompareNoCase(a.name, b.name) < 0;
  });
  g_nameOrder.resize(named.size());
  for (size_t k = 0; k < named.size(); ++k) g_nameOrder[k] = named[k].position;
}

int32_t DecimalValue(const char* text) {
  if (text == nullptr) return 0;
  while (IsBlank(*text)) ++text;
  const bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  const int64_t limit = negative ? -int64_t{INT32_MIN} : int64_t{INT32_MAX};
  int64_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) value = std::min(limit, value * 10 + (*text - '0'));
  return static_cast<int32_t>(negative ? -value : value);
}

// Controllers take consecutive channel blocks from g_nNextChannel on, in file order.
void CNorvexDimmingDlg::ReadNetworksFile() {
  const ShowFileLoad load = LoadShowFile(g_strNetworksPath);
  const XMLElement* networks = g_xmlDoc.FirstChildElement("Networks");
  m_strNetworksFault =
      ReportShowFile(g_strNetworksPath, load, networks != nullptr, "no Networks element");
  if (networks == nullptr) return;
  for (const XMLNode* node = networks->FirstChildElement("Controller"); node != nullptr;
       node = node->NextSibling()) {
    const XMLElement* element = node->ToElement();
    if (element == nullptr || !IsNamed(element, "Controller")) continue;
    auto* controller = new CControllerRecord;
    g_controllers.push_back(controller);
    controller->m_nStart = g_nNextChannel;
    ReadControllerAttributes(element, *controller);
    CountNetworks(element, *controller);
  }
}

bool ShowModelsWereRead() {
  const XMLElement* root = g_xmlDoc.FirstChildElement("zorb");
  return root != nullptr && root->FirstChildElement("models") != nullptr;
}

// Runs right after ReadNetworksFile, with g_models and the model list empty.
void CNorvexDimmingDlg::ReadEffectsFile() {
  const ShowFileLoad load = LoadShowFile(g_strEffectsPath);
  const XMLElement* root = g_xmlDoc.FirstChildElement("zorb");
  const XMLElement* models = root != nullptr ? root->FirstChildElement("models") : nullptr;
  m_strEffectsFault =
      ReportShowFile(g_strEffectsPath, load, models != nullptr, "no zorb element holding models");
  if (models == nullptr) return;

  // The first controller of a name gives the start.
  std::unordered_map<std::string, int32_t> controllerStarts;
  for (const CControllerRecord* controller : g_controllers) {
    controllerStarts.emplace(controller->m_strName.GetString(), controller->m_nStart);
  }
  for (const XMLNode* node = models->FirstChildElement(); node != nullptr;
       node = node->NextSibling()) {
    const XMLElement* element = node->ToElement();
    if (element == nullptr || !IsNamed(element, "model")) continue;
    CModelRecord* model = NewModel(element, controllerStarts);
    if (model != nullptr) g_models.push_back(model);
  }
  SortByStart();
  CountModelChannels();
  WriteModelsCsv();
  RebuildNameOrder();
  ApplySavedIntensities();

  UpdateData(TRUE);  // a refused percent field does not stop the list
  FillModelList();
  UpdateData(FALSE);
}

void CNorvexDimmingDlg::FillModelList() {
  std::vector<CString> lines;
  lines.reserve(g_nameOrder.size());
  for (size_t k = 0; k < g_nameOrder.size(); ++k) {
    if (k + kAhead < g_nameOrder.size()) Prefetch(*g_models[g_nameOrder[k + kAhead]]);
    lines.push_back(ModelListLine(*g_models[g_nameOrder[k]]));
  }
  m_listModels.AddStrings(lines);
}

void CNorvexDimmingDlg::RefillModelList() {
  m_listModels.ResetContent();
  FillModelList();
}

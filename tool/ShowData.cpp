// The show data: lists, name order, loading the show files, the controllers and models readers
// over a parsed document, Models.csv and the model list's lines.
#include "ShowData.h"

#include <fcntl.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "ListText.h"
#include "RegularFile.h"
#include "ReplacementFile.h"

std::vector<CControllerRecord*> g_controllers;
std::vector<CModelRecord*> g_models;
std::vector<uint32_t> g_nameOrder;
std::vector<CModelIntensity*> g_savedIntensities;
const char kModelsFileName[] = "Models.csv";

namespace {

using tinyxml2::XMLAttribute;
using tinyxml2::XMLDocument;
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
void CountNetworks(const XMLElement* element, CControllerRecord& controller, int32_t& nextChannel) {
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
    nextChannel = Signed(Bits(controller.m_nEnd) + 1u);
  }
}

const XMLElement* ModelsElement(const XMLDocument& document) {
  const XMLElement* root = document.FirstChildElement("zorb");
  return root != nullptr ? root->FirstChildElement("models") : nullptr;
}

// How many items ahead a walk in an order of its own over a large show asks for what it needs.
const size_t kAhead = 8;

// What a qualifying "model" element gives: its start and the texts its record takes, which
// point into the document.
struct FoundModel {
  uint32_t start;
  const char* startChannel;
  const char* controller;
  const char* name;
  const char* displayAs;
  const char* stringType;
};

// The first attribute of each name wins, as Attribute finds it; one walk over them all rather
// than one for each name.
bool FindModel(const XMLElement* element,
               const std::unordered_map<std::string_view, int32_t>& controllerStarts,
               FoundModel& found) {
  enum { kStartChannel, kController, kName, kDisplayAs, kStringType };
  const char* texts[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
  for (const XMLAttribute* attribute = element->FirstAttribute(); attribute != nullptr;
       attribute = attribute->Next()) {
    const char* name = attribute->Name();
    int read = -1;
    switch (name[0]) {  // the first byte tells which of the five it can be
      case 'S':
        read = std::strcmp(name, "StartChannel") == 0 ? kStartChannel
               : std::strcmp(name, "StringType") == 0 ? kStringType
                                                      : -1;
        break;
      case 'C':
        read = std::strcmp(name, "Controller") == 0 ? kController : -1;
        break;
      case 'n':
        read = std::strcmp(name, "name") == 0 ? kName : -1;
        break;
      case 'D':
        read = std::strcmp(name, "DisplayAs") == 0 ? kDisplayAs : -1;
        break;
      default:
        break;
    }
    if (read >= 0 && texts[read] == nullptr) texts[read] = attribute->Value();
  }
  for (const char*& text : texts) {
    if (text == nullptr) text = "";  // an absent attribute reads as empty text
  }
  const char* startChannel = texts[kStartChannel];
  if (*startChannel == '\0') return false;
  const char* controllerName = texts[kController];
  if (*controllerName == '\0' || std::strcmp(controllerName, "No Controller") == 0) return false;
  // The offset within the controller follows the first ':'; what comes before is not used.
  const char* colon = std::strchr(startChannel, ':');
  uint32_t start = colon != nullptr ? Bits(DecimalValue(colon + 1)) : 0u;
  const auto controller = controllerStarts.find(controllerName);
  if (controller != controllerStarts.end()) start += Bits(controller->second);
  found = {start,        startChannel,      controllerName,
           texts[kName], texts[kDisplayAs], texts[kStringType]};
  return true;
}

// The found models' starts beside their positions, in ascending unsigned start, equal starts in
// the file's order: a radix sort, a stable pass for each byte of the start from the lowest, that
// passes over a byte in which all the starts are alike.
std::vector<std::pair<uint32_t, uint32_t>> StartOrder(const std::vector<FoundModel>& found) {
  std::vector<std::pair<uint32_t, uint32_t>> starts(found.size()), sorted(found.size());
  for (size_t i = 0; i < found.size(); ++i) starts[i] = {found[i].start, static_cast<uint32_t>(i)};
  for (unsigned shift = 0; shift < 32 && !starts.empty(); shift += 8) {
    const auto digit = [shift](const std::pair<uint32_t, uint32_t>& s) {
      return (s.first >> shift) & 0xFFu;
    };
    size_t counts[256] = {};
    for (const auto& start : starts) ++counts[digit(start)];
    if (counts[digit(starts[0])] == starts.size()) continue;
    size_t at = 0;
    for (size_t& count : counts) at += std::exchange(count, at);
    for (const auto& start : starts) sorted[counts[digit(start)]++] = start;
    starts.swap(sorted);
  }
  return starts;
}

// The records in ascending unsigned start, made in that order, so that the walks over g_models in
// start order find them one after the other in memory.
std::vector<std::unique_ptr<CModelRecord>> ModelsByStart(const std::vector<FoundModel>& found) {
  const std::vector<std::pair<uint32_t, uint32_t>> starts = StartOrder(found);
  std::vector<std::unique_ptr<CModelRecord>> models;
  models.reserve(found.size());
  for (size_t k = 0; k < starts.size(); ++k) {
    // In a file whose models are out of start order, each is asked for a few models ahead:
    // first where its texts are, then the texts, which lie on the element's line of the file.
    if (k + 2 * kAhead < starts.size()) __builtin_prefetch(&found[starts[k + 2 * kAhead].second]);
    if (k + kAhead < starts.size()) {
      const FoundModel& ahead = found[starts[k + kAhead].second];
      for (const char* text : {ahead.name, ahead.stringType, ahead.controller}) {
        __builtin_prefetch(text);
      }
    }
    const FoundModel& model = found[starts[k].second];
    auto record = std::make_unique<CModelRecord>();
    record->m_strStartChannel = model.startChannel;
    record->m_strName = model.name;
    record->m_strStringType = model.stringType;
    record->m_strDisplayAs = model.displayAs;
    record->m_strController = model.controller;
    record->m_nStart = model.start;
    models.push_back(std::move(record));
  }
  return models;
}

// Each model runs up to the next one's start; the last one up to the end of the channels.
void CountModelChannels(std::vector<std::unique_ptr<CModelRecord>>& models, int32_t nextChannel) {
  for (size_t i = 0; i < models.size(); ++i) {
    const uint32_t next = i + 1 < models.size() ? models[i + 1]->m_nStart : Bits(nextChannel);
    models[i]->m_nChannels = Signed(next - models[i]->m_nStart);
  }
}

void AppendNumber(std::string& text, int32_t n) {
  char digits[12];
  const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, n);
  text.append(digits, end.ptr);
}

void AppendModelsCsvLine(std::string& text, const CModelRecord& model) {
  for (const CString* column : {&model.m_strName, &model.m_strStringType, &model.m_strDisplayAs,
                                &model.m_strController, &model.m_strStartChannel}) {
    text.append(column->GetString(), static_cast<size_t>(column->GetLength()));
    text += ',';
  }
  AppendNumber(text, Signed(model.m_nStart));
  text += ',';
  AppendNumber(text, model.m_nChannels);
  text += '\n';
}

// A-Z as a-z, every byte as an unsigned value: the folding of AfxCompareNoCase.
uint32_t Folded(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 'A' && byte <= 'Z' ? byte - 'A' + 'a' : byte;
}

// FNV-1a over a name's bytes, folded to 32 bits.
uint32_t NameHash(const CString& name) {
  uint64_t hash = 14695981039346656037u;
  const char* bytes = name.GetString();
  for (int i = 0; i < name.GetLength(); ++i) {
    hash = (hash ^ static_cast<unsigned char>(bytes[i])) * 1099511628211u;
  }
  return static_cast<uint32_t>(hash ^ hash >> 32);
}

// The records of a large show lie all over memory in an order of their own: a walk over them in
// name order asks for each a few records ahead.
void Prefetch(const CModelRecord& model) {
  __builtin_prefetch(&model.m_strName);
  __builtin_prefetch(&model.m_nIntensity);
}

}  // namespace

void DeleteShowRecords() {
  for (CControllerRecord* controller : g_controllers) delete controller;
  g_controllers.clear();
  for (CModelRecord* model : g_models) delete model;
  g_models.clear();
  for (CModelIntensity* saved : g_savedIntensities) delete saved;
  g_savedIntensities.clear();
  g_nameOrder.clear();
}

void RebuildNameOrder() { g_nameOrder = NameOrder(g_models); }

// A stable sort: names equal apart from case keep their start order. Each name is sorted as a
// number beside its position: its first eight bytes, case folded, after the prefix that all the
// names share; only names equal in those bytes are compared further, from the record.
std::vector<uint32_t> NameOrder(const std::vector<CModelRecord*>& models) {
  std::vector<uint32_t> order(models.size());
  if (models.empty()) return order;
  const CString& first = models[0]->m_strName;
  size_t shared = static_cast<size_t>(first.GetLength());
  for (const CModelRecord* model : models) {
    const char* name = model->m_strName.GetString();
    size_t same = 0;
    while (same < shared && Folded(name[same]) == Folded(first.GetString()[same])) ++same;
    shared = same;
  }
  struct Keyed {
    uint64_t key;  // the folded bytes from the shared prefix on, zero past the name's end
    uint32_t position;
  };
  std::vector<Keyed> keyed(models.size());
  for (size_t i = 0; i < models.size(); ++i) {
    const CString& name = models[i]->m_strName;
    const size_t length = static_cast<size_t>(name.GetLength());
    uint64_t key = 0;
    for (size_t k = shared; k < shared + 8; ++k) {
      key = key << 8 | (k < length ? Folded(name.GetString()[k]) : 0u);
    }
    keyed[i] = {key, static_cast<uint32_t>(i)};
  }
  const auto before = [&models, shared](const Keyed& a, const Keyed& b) {
    if (a.key != b.key) return a.key < b.key;
    // A name holds no zero byte: a key that ends in one belongs to a name that ends in it, and
    // so to names equal apart from case. Otherwise both names go on past the key.
    if ((a.key & 0xFF) != 0) {
      const int tail = AfxCompareNoCase(models[a.position]->m_strName.GetString() + shared + 8,
                                        models[b.position]->m_strName.GetString() + shared + 8);
      if (tail != 0) return tail < 0;
    }
    return a.position < b.position;
  };
  // Models often come named in the order of their channels: then there is nothing to sort.
  if (!std::is_sorted(keyed.begin(), keyed.end(), before)) {
    std::sort(keyed.begin(), keyed.end(), before);
  }
  for (size_t k = 0; k < keyed.size(); ++k) order[k] = keyed[k].position;
  return order;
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

ShowFileLoad LoadShowFile(const char* path, bool exists, XMLDocument& document) {
  ShowFileLoad load;
  document.Clear();
  load.exists = exists;
  if (!load.exists) return load;
  FILE* file = os::openRegularStream(path, O_RDONLY, "rb");
  if (file == nullptr) {
    const int error = errno;
    // No regular file by now (replaced since the test): missing, as the test would find it.
    load.exists = error != EISDIR && error != EINVAL;
    if (load.exists) load.fault = std::strerror(error);
    return load;
  }
  if (document.LoadFile(file) != tinyxml2::XML_SUCCESS) load.fault = document.ErrorStr();
  std::fclose(file);
  return load;
}

CString ShowFileFault(const char* path, const ShowFileLoad& load, bool rootFound,
                      const char* noRoot) {
  if (!load.exists || (load.fault.empty() && rootFound)) return CString();
  return CString("Could not read ") + path + ": " +
         (load.fault.empty() ? noRoot : load.fault.c_str());
}

// Controllers take consecutive channel blocks in file order. Every node after the first
// Controller element is visited; only Controller elements are read.
ControllersRead ReadControllers(const XMLDocument& document, int32_t firstChannel) {
  ControllersRead read;
  read.nextChannel = firstChannel;
  const XMLElement* networks = document.FirstChildElement("Networks");
  read.rootFound = networks != nullptr;
  if (networks == nullptr) return read;
  for (const XMLNode* node = networks->FirstChildElement("Controller"); node != nullptr;
       node = node->NextSibling()) {
    const XMLElement* element = node->ToElement();
    if (element == nullptr || !IsNamed(element, "Controller")) continue;
    auto controller = std::make_unique<CControllerRecord>();
    controller->m_nStart = read.nextChannel;
    ReadControllerAttributes(element, *controller);
    CountNetworks(element, *controller, read.nextChannel);
    read.controllers.push_back(std::move(controller));
  }
  return read;
}

bool DocumentHoldsModels(const XMLDocument& document) { return ModelsElement(document) != nullptr; }

ModelsRead ReadModels(const XMLDocument& document,
                      const std::vector<CControllerRecord*>& controllers, int32_t nextChannel) {
  ModelsRead read;
  const XMLElement* models = ModelsElement(document);
  read.modelsFound = models != nullptr;
  if (models == nullptr) return read;
  // The first controller of a name gives the start; the names stay in the records meanwhile.
  std::unordered_map<std::string_view, int32_t> controllerStarts;
  for (const CControllerRecord* controller : controllers) {
    controllerStarts.emplace(controller->m_strName.GetString(), controller->m_nStart);
  }
  std::vector<FoundModel> found;
  for (const XMLNode* node = models->FirstChildElement(); node != nullptr;
       node = node->NextSibling()) {
    const XMLElement* element = node->ToElement();
    if (element == nullptr || !IsNamed(element, "model")) continue;
    FoundModel model;
    if (FindModel(element, controllerStarts, model)) found.push_back(model);
  }
  read.models = ModelsByStart(found);
  CountModelChannels(read.models, nextChannel);
  return read;
}

// Of saved entries with the same name the first applies. The saved names go into a table of
// open addressing, each slot the hash of a name and its entry's position, so that a large
// Config.txt costs no allocation for each of its names. The names are hashed first, so that the
// slot of each is asked for a few names ahead.
void ApplySavedIntensities(const std::vector<CModelRecord*>& models,
                           const std::vector<CModelIntensity*>& saved) {
  if (saved.empty()) return;
  struct Slot {
    uint32_t hash;
    uint32_t entry;  // position in saved plus one; 0 for an empty slot
  };
  size_t size = 16;
  while (size < 2 * saved.size()) size *= 2;
  const size_t mask = size - 1;
  std::vector<Slot> table(size, Slot{0, 0});
  // The slot of the entry of the name, or the empty slot where it would go.
  const auto slotOf = [&](const CString& name, uint32_t hash) -> Slot& {
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
      Slot& slot = table[at];
      if (slot.entry == 0) return slot;
      if (slot.hash == hash && saved[slot.entry - 1]->m_strName == name) return slot;
    }
  };
  std::vector<uint32_t> hashes(std::max(saved.size(), models.size()));
  for (size_t i = 0; i < saved.size(); ++i) hashes[i] = NameHash(saved[i]->m_strName);
  for (size_t i = 0; i < saved.size(); ++i) {
    if (i + kAhead < saved.size()) __builtin_prefetch(&table[hashes[i + kAhead] & mask]);
    Slot& slot = slotOf(saved[i]->m_strName, hashes[i]);
    if (slot.entry == 0) slot = {hashes[i], static_cast<uint32_t>(i + 1)};
  }
  for (size_t i = 0; i < models.size(); ++i) hashes[i] = NameHash(models[i]->m_strName);
  for (size_t i = 0; i < models.size(); ++i) {
    if (i + kAhead < models.size()) __builtin_prefetch(&table[hashes[i + kAhead] & mask]);
    const Slot& slot = slotOf(models[i]->m_strName, hashes[i]);
    if (slot.entry != 0) models[i]->m_nIntensity = Bits(saved[slot.entry - 1]->m_nIntensity);
  }
}

void WriteModelsCsv(const std::vector<CModelRecord*>& models) {
  os::ReplacementFile file;
  if (!file.open(kModelsFileName)) return;
  std::string text;
  for (const CModelRecord* model : models) {
    AppendModelsCsvLine(text, *model);
    if (text.size() >= kModelsCsvPiece) {
      if (!file.write(text)) return;
      text.clear();
    }
  }
  if (file.write(text)) file.commit();
}

// The lines go into one buffer, made room for first: a percent takes at most eleven bytes.
ListLines ModelListLines(const std::vector<CModelRecord*>& models,
                         const std::vector<uint32_t>& nameOrder) {
  const size_t kMostPercent = sizeof "-2147483648 :  " - 1;
  size_t bytes = 0;
  // The name order holds every model once: sized from the records in their own order.
  const bool everyModel = nameOrder.size() == models.size();
  for (size_t k = 0; k < nameOrder.size(); ++k) {
    const CModelRecord& model = *models[everyModel ? k : nameOrder[k]];
    bytes += static_cast<size_t>(model.m_strName.GetLength());
  }
  ListLines lines;
  lines.reserve(nameOrder.size(), bytes + kMostPercent * nameOrder.size());
  std::string line;
  for (size_t k = 0; k < nameOrder.size(); ++k) {
    if (k + kAhead < nameOrder.size()) Prefetch(*models[nameOrder[k + kAhead]]);
    const CModelRecord& model = *models[nameOrder[k]];
    line.clear();
    AppendModelListLine(line, model.m_nIntensity, model.m_strName);
    lines.push_back(line.c_str());
  }
  return lines;
}

// The show data over parsed documents and records, with no window: the name order, number
// reading, the controllers and models readers, the saved percents, Models.csv and the model
// list's lines.
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "ShowData.h"
#include "ShowFixtures.h"
#include "WorkDir.h"

using showtest::ControllerView;
using showtest::controllerViews;
using showtest::repeat;

namespace {

// A document as the program keeps its own: entities decoded, white space kept.
struct Parsed {
  tinyxml2::XMLDocument document{true, tinyxml2::PRESERVE_WHITESPACE};
  // The parse result is not checked: the empty-document rows below depend on a failed parse of ""
  // leaving the document with no root element.
  explicit Parsed(const std::string& xml) { document.Parse(xml.data(), xml.size()); }
};

// A fixture show file under tests/data/show, loaded.
struct Loaded {
  tinyxml2::XMLDocument document{true, tinyxml2::PRESERVE_WHITESPACE};
  explicit Loaded(const std::string& file) {
    // A load failure is recorded as a test failure but does not stop the test, which then goes on
    // with an empty document.
    EXPECT_EQ(document.LoadFile(testsupport::dataPath("show/" + file).c_str()),
              tinyxml2::XML_SUCCESS);
  }
};

// Borrowed pointers in the same order as the records; the unique_ptrs keep ownership, so the
// returned vector must not outlive the records it points into.
template <typename Record>
std::vector<Record*> pointers(const std::vector<std::unique_ptr<Record>>& records) {
  std::vector<Record*> all;
  for (const std::unique_ptr<Record>& record : records) all.push_back(record.get());
  return all;
}

// One field of every model, in the order given.
std::vector<std::string> texts(const std::vector<CModelRecord*>& models,
                               CString CModelRecord::*field) {
  std::vector<std::string> all;
  // The member pointer picks the CString to read; the tests pass &CModelRecord::m_strDisplayAs to
  // get each record's tag.
  for (const CModelRecord* model : models) all.push_back((model->*field).GetString());
  return all;
}

std::vector<std::string> lines(const ListLines& shown) {
  std::vector<std::string> all;
  // Each line is built from line(i) and length(i), so exactly length(i) characters are taken.
  for (size_t i = 0; i < shown.size(); ++i) all.emplace_back(shown.line(i), shown.length(i));
  return all;
}

// Each field is pasted unescaped into a single-quoted attribute by readModels, so none may hold a
// quote.
struct ShowModel {
  std::string name;
  std::string startChannel;  // on controller C, which starts at 0
  std::string tag;           // DisplayAs: tells models of equal names and starts apart
};

// The models, in file order, read with the one controller C, of 100 channels from 0.
ModelsRead readModels(const std::vector<ShowModel>& models) {
  std::string xml = "<zorb><models>";
  for (const ShowModel& m : models) {
    xml += "<model name='" + m.name + "' StartChannel='" + m.startChannel +
           "' Controller='C' DisplayAs='" + m.tag + "'/>";
  }
  CControllerRecord c;
  c.m_strName = "C";
  // The Parsed temporary lives to the end of this full expression, which covers the whole
  // ReadModels call; 100 takes the place of the next free channel that the other tests pass from
  // ReadControllers.
  return ReadModels(Parsed(xml + "</models></zorb>").document, {&c}, 100);
}

}  // namespace

TEST(NameOrder, SortsByNameIgnoringCaseAndKeepsEqualNamesInStartOrder) {
  struct Row {
    const char* what;
    std::vector<std::string> models;  // in g_models order
    std::vector<uint32_t> order;
  };
  // Each order lists indices into the models, smallest name first. For {"b", "A", "a"}, "A" and
  // "a" fold equal and keep index order 1 then 2, and "b" comes last, giving {1, 2, 0}. The '_'
  // and '[' rows only hold if upper case folds down to lower case: '_' and '[' lie between 'Z' and
  // 'a'.
  const Row rows[] = {
      {"no models", {}, {}},
      {"equal names keep g_models order", {"b", "A", "a"}, {1, 2, 0}},
      {"a name that begins another is the smaller", {"Tree 2", "tree", "Tree"}, {1, 2, 0}},
      {"the underscore lies below every lower-case letter", {"Bush", "arch", "_Arch"}, {2, 1, 0}},
      {"only A to Z fold, so '[' sorts before Z", {"Zebra", "[Bracket"}, {1, 0}},
      {"bytes compare unsigned, after every letter",
       {"\xe9t\xe9", "zz", "Caf\xe9", "Cafe"},
       {3, 2, 1, 0}},
      {"the empty name comes first", {"a", ""}, {1, 0}},
      {"a shared prefix, then names that end early",
       {"Prop 00000000000b", "prop 00000000000A", "PROP 00000000000a", "Prop 0000000000",
        "Prop 00000000000"},
       {3, 4, 1, 2, 0}},
      {"names alike for eight bytes past the shared prefix, then apart",
       {"Tree 123456789xB", "tree 123456789Xa", "TREE 123456789xa", "Tree"},
       {3, 1, 2, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<std::unique_ptr<CModelRecord>> models;
    for (const std::string& name : row.models) {
      models.push_back(std::make_unique<CModelRecord>());
      models.back()->m_strName = name.c_str();
    }
    // In the unsigned-byte row "Cafe" beats "Caf\xe9" because 'e' is below 0xE9, and "\xe9t\xe9"
    // ends up after "zz".
    EXPECT_EQ(NameOrder(pointers(models)), row.order);
  }
}

// Names of few letters, many alike apart from case, some long and sharing a long prefix, against
// a stable sort of the names themselves.
TEST(NameOrder, OrdersManyNamesAsAStableCaseFoldingSortWould) {
  // A fixed seed makes the names the same on every run.
  std::mt19937 random(18);
  // 'a' and 'A' make ties that differ only in case, '_' lies between the two cases, and 0xE9 lies
  // above every ASCII byte.
  const char letters[] = {'a', 'A', 'b', '_', '\xe9'};
  for (const char* prefix : {"", "Prop 0000", "Mega Tree Segment "}) {
    SCOPED_TRACE(prefix);
    std::vector<std::unique_ptr<CModelRecord>> models;
    for (int i = 0; i < 3000; ++i) {
      std::string name = prefix;
      // Lengths run from 0 to 12, so some names are empty or equal to the bare prefix.
      const size_t length = random() % 13;
      for (size_t k = 0; k < length; ++k) name += letters[random() % 5];
      models.push_back(std::make_unique<CModelRecord>());
      models.back()->m_strName = name.c_str();
    }
    std::vector<uint32_t> expected(models.size());
    for (uint32_t i = 0; i < expected.size(); ++i) expected[i] = i;
    // Sorting indices stably with CompareNoCase is the reference: names that compare equal keep
    // their index order.
    std::stable_sort(expected.begin(), expected.end(), [&models](uint32_t a, uint32_t b) {
      return models[a]->m_strName.CompareNoCase(models[b]->m_strName) < 0;
    });
    EXPECT_EQ(NameOrder(pointers(models)), expected);
  }
}

TEST(DecimalValue, ReadsLikeAtoiAndHoldsAtTheThirtyTwoBitLimits) {
  struct Row {
    const char* text;
    int32_t value;
  };
  // Rows cover leading white space, one sign only, digits stopping at the first non-digit (so
  // "0x1F" reads 0 and "12abc" reads 12), and values past either 32-bit limit clamping to
  // INT32_MAX or INT32_MIN.
  const Row rows[] = {
      {"512", 512},
      {" \t\n\v\f\r+17", 17},
      {"-5", -5},
      {"12abc", 12},
      {"1 2", 1},
      {"abc", 0},
      {"", 0},
      {"- 5", 0},
      {"+-5", 0},
      {"0x1F", 0},
      {"007", 7},
      {"2147483647", INT32_MAX},
      {"2147483648", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"-2147483649", INT32_MIN},
      {"99999999999999999999999999999999", INT32_MAX},
      {"-99999999999999999999999999999999", INT32_MIN},
  };
  for (const Row& row : rows) EXPECT_EQ(DecimalValue(row.text), row.value) << row.text;
  // A null pointer also reads as 0.
  EXPECT_EQ(DecimalValue(nullptr), 0);
}

TEST(ReadControllers, GivesEachControllerTheBlockOfItsCountedNetworksInFileOrder) {
  const Loaded networks("full/norvex_networks.xml");
  // The 0 is the channel where the first controller's block begins.
  ControllersRead read = ReadControllers(networks.document, 0);
  EXPECT_TRUE(read.rootFound);
  EXPECT_EQ(controllerViews(read.controllers), showtest::kFullControllers);
  EXPECT_EQ(read.nextChannel, showtest::kFullNextChannel);

  // Read after other controllers, the blocks count on from the next free channel.
  read = ReadControllers(networks.document, 1000);
  std::vector<ControllerView> shifted = showtest::kFullControllers;
  for (ControllerView& c : shifted) {
    c.start += 1000;
    // A controller with no counted channels reports end 0, as the no-E131 row in the next test
    // shows, so only its start moves.
    if (c.channels != 0) c.end += 1000;
  }
  EXPECT_EQ(controllerViews(read.controllers), shifted);
  EXPECT_EQ(read.nextChannel, showtest::kFullNextChannel + 1000);
}

TEST(ReadControllers, CountsOnWithoutOverflowAndReadsNothingWithoutItsRoot) {
  struct Row {
    const char* what;
    std::string xml;
    std::vector<ControllerView> controllers;
    int32_t next;
    bool rootFound = true;
  };
  // Wrap row traced: A's two networks of 2147483647 sum to -2 in 32 bits, so A runs from 0 to -3
  // and the next start is -2. B's Id and MaxChannels clamp to INT32_MAX and INT32_MIN, so its end
  // is -2 + INT32_MIN - 1, which wraps to 2147483645, and the next channel is -2 + INT32_MIN,
  // which wraps to 2147483646. Only E131 networks count, and the root and Controller names must
  // match exactly in case.
  const Row rows[] = {
      {"sums wrap around in 32 bits",
       "<Networks><Controller Name='A'>"
       "<network NetworkType='E131' MaxChannels='2147483647'/>"
       "<network NetworkType='E131' MaxChannels='2147483647'/></Controller>"
       "<Controller Name='B' Id='99999999999'>"
       "<network NetworkType='E131' MaxChannels='-99999999999'/></Controller></Networks>",
       {{"A", "", "", "", 0, -2, 0, -3}, {"B", "", "", "", INT32_MAX, INT32_MIN, -2, 2147483645}},
       2147483646},
      {"no E131 network anywhere",
       "<Networks><Controller Name='A'><network NetworkType='DMX' MaxChannels='512'/>"
       "</Controller><Controller Name='B'/></Networks>",
       {{"A", "", "", "", 0, 0, 0, 0}, {"B", "", "", "", 0, 0, 0, 0}},
       0},
      {"a root of another name", "<networks><Controller Name='A'/></networks>", {}, 0, false},
      {"no Controller under the root", "<Networks><controller Name='A'/></Networks>", {}, 0},
      {"an empty document", "", {}, 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const ControllersRead read = ReadControllers(Parsed(row.xml).document, 0);
    EXPECT_EQ(read.rootFound, row.rootFound);
    EXPECT_EQ(controllerViews(read.controllers), row.controllers);
    EXPECT_EQ(read.nextChannel, row.next);
  }
}

TEST(ReadModels, GivesTheFixtureShowsModelsTheirStartsCountsAndTexts) {
  const Loaded networks("full/norvex_networks.xml");
  const Loaded effects("full/norvex_rgbeffects.xml");
  const ControllersRead controllers = ReadControllers(networks.document, 0);
  const ModelsRead read =
      ReadModels(effects.document, pointers(controllers.controllers), controllers.nextChannel);
  EXPECT_TRUE(read.modelsFound);
  EXPECT_TRUE(DocumentHoldsModels(effects.document));
  // Models.csv is written by that relative name, and the next line reads it back the same way.
  WriteModelsCsv(pointers(read.models));
  EXPECT_EQ(testsupport::readFile("Models.csv"), showtest::kFullModelsCsv);
  ASSERT_EQ(read.models.size(), 15u);
  // 4294967291 is -5 taken as unsigned 32 bits. That is why the model comes after every other
  // start.
  EXPECT_EQ(read.models.back()->m_nStart, 4294967291u);  // X:-5 on no controller, after the rest
  for (const std::unique_ptr<CModelRecord>& model : read.models) {
    // No saved percents were applied, so each model keeps the default of 100.
    EXPECT_EQ(model->m_nIntensity, 100u);
  }
}

TEST(ReadModels, FindsNothingWithoutZorbOrModelsAndNothingThatDoesNotQualify) {
  struct Row {
    const char* what;
    const char* xml;
    bool found;
  };
  // The root must be exactly "zorb" and "models" its direct child. In the last row the models
  // element is found, yet each child fails in one way: a comment, an empty StartChannel, "No
  // Controller", text, a model nested in g, "Model" in capitals, a missing or empty Controller, or
  // a missing StartChannel.
  const Row rows[] = {
      {"no zorb root", "<Zorb><models><model StartChannel='1' Controller='A'/></models></Zorb>",
       false},
      {"no models element",
       "<zorb><Models><model StartChannel='1' Controller='A'/></Models></zorb>", false},
      {"models under another child", "<zorb><x><models/></x></zorb>", false},
      {"an empty document", "", false},
      {"nothing that qualifies",
       "<zorb><models><!-- model --><model StartChannel='' Controller='A'/>"
       "<model StartChannel='1' Controller='No Controller'/>text"
       "<g><model StartChannel='1' Controller='A'/></g><Model StartChannel='1' Controller='A'/>"
       "<model Controller='A'/><model StartChannel='1'/><model StartChannel='1' Controller=''/>"
       "</models></zorb>",
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const Parsed effects(row.xml);
    const ModelsRead read = ReadModels(effects.document, {}, 0);
    EXPECT_EQ(read.modelsFound, row.found);
    // DocumentHoldsModels must agree with modelsFound in every row.
    EXPECT_EQ(DocumentHoldsModels(effects.document), row.found);
    EXPECT_TRUE(read.models.empty());
  }
}

// Attributes in any order, beside others whose names differ only in case or begin alike.
TEST(ReadModels, TakesEachOfItsFiveAttributesByItsExactName) {
  CControllerRecord c;
  c.m_strName = "C";
  c.m_nStart = 10;
  const ModelsRead read = ReadModels(
      Parsed("<zorb><models>"
             "<model Controller='C' STARTCHANNEL='C:1' Name='Up' StringTypes='x' Display='y' "
             "StringType='RGB' S='' StartChannel='C:5' D='' DisplayAs='Arch' name='low'/>"
             "<model startchannel='C:1' controller='C' name='none'/>"
             "</models></zorb>")
          .document,
      {&c}, 100);
  // The second model spells startchannel and controller in lower case, so it does not qualify. Of
  // the first model's attributes, only name, StartChannel, Controller, StringType and DisplayAs
  // count.
  ASSERT_EQ(read.models.size(), 1u);
  const CModelRecord& model = *read.models[0];
  EXPECT_EQ(std::string(model.m_strName), "low");
  EXPECT_EQ(std::string(model.m_strStartChannel), "C:5");
  // "C:5" is counted from controller C's start of 10: 10 + 5 = 15.
  EXPECT_EQ(model.m_nStart, 15u);
  EXPECT_EQ(std::string(model.m_strController), "C");
  EXPECT_EQ(std::string(model.m_strStringType), "RGB");
  EXPECT_EQ(std::string(model.m_strDisplayAs), "Arch");
}

TEST(ReadModels, KeepsEqualStartsInFileOrderAndNamesEqualApartFromCaseInStartOrder) {
  struct Row {
    const char* what;
    std::vector<ShowModel> models;        // in file order
    std::vector<std::string> startOrder;  // tags in g_models order
    std::vector<std::string> nameOrder;   // tags in the model list's order
  };
  // In the unsigned row, -5 becomes a huge start, so the start order is a, z, n1, n2. The name
  // order puts n1 and n2 before z, and the two n models keep their start order. In the case row
  // the starts are bush 0, ARCH 10, Arch 20 and arch 30. The three arch names fold equal, so they
  // keep that start order ahead of bush.
  const Row rows[] = {
      {"equal starts keep the file's order",
       {{"c", "C:5", "c1"},
        {"a", "C:1", "a"},
        {"c", "C:5", "c2"},
        {"b", "C:3", "b"},
        {"c", "C:5", "c3"}},
       {"a", "b", "c1", "c2", "c3"},
       {"a", "b", "c1", "c2", "c3"}},
      {"descending starts with a tie among them",
       {{"d", "C:9", "d"},
        {"c", "C:6", "c1"},
        {"c", "C:6", "c2"},
        {"b", "C:3", "b"},
        {"a", "C:0", "a"}},
       {"a", "b", "c1", "c2", "d"},
       {"a", "b", "c1", "c2", "d"}},
      {"starts compare unsigned: negative ones come last, ties in file order",
       {{"n", "C:-5", "n1"}, {"z", "C:2147483647", "z"}, {"n", "C:-5", "n2"}, {"a", "C:0", "a"}},
       {"a", "z", "n1", "n2"},
       {"a", "n1", "n2", "z"}},
      {"names equal apart from case take their start order, not the file's",
       {{"arch", "C:30", "arch"},
        {"ARCH", "C:10", "ARCH"},
        {"Arch", "C:20", "Arch"},
        {"bush", "C:0", "bush"}},
       {"bush", "ARCH", "Arch", "arch"},
       {"ARCH", "Arch", "arch", "bush"}},
      {"equal names at equal starts keep the file's order",
       {{"Tree", "C:7", "1"}, {"tree", "C:7", "2"}, {"TREE", "C:7", "3"}, {"Tree", "C:2", "0"}},
       {"0", "1", "2", "3"},
       {"0", "1", "2", "3"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const ModelsRead read = readModels(row.models);
    const std::vector<CModelRecord*> models = pointers(read.models);
    // Records come back in start order, so reading their tags in record order gives the start
    // order.
    EXPECT_EQ(texts(models, &CModelRecord::m_strDisplayAs), row.startOrder);
    const std::vector<uint32_t> order = NameOrder(models);
    std::vector<std::string> byName, shown;
    for (uint32_t k : order) {
      byName.push_back(models[k]->m_strDisplayAs.GetString());
      // Each list line is the percent, then " :  ", then the name, in NameOrder's order.
      shown.push_back("100 :  " + std::string(models[k]->m_strName));
    }
    EXPECT_EQ(byName, row.nameOrder);
    EXPECT_EQ(lines(ModelListLines(models, order)), shown);
  }
}

// Thousands of models with few distinct starts and names, against placing them one by one: each
// model in front of the first of greater start, each name in front of the first that compares
// greater without regard to case.
TEST(ReadModels, OrdersAShowFullOfTiesAsPlacingModelsOneByOneWould) {
  const char* const names[] = {"m", "M", "mm", "Mm", "mM", "n", "N", "", "_m", "m2"};
  std::mt19937 random(18);
  std::vector<ShowModel> models;
  for (int i = 0; i < 3000; ++i) {
    // Starts run from -3 to 36, so there are many ties and a few negative starts.
    const int start = static_cast<int>(random() % 40) - 3;  // some negative: they come last
    models.push_back({names[random() % 10], "C:" + std::to_string(start), std::to_string(i)});
  }
  std::vector<size_t> byStart;
  for (size_t i = 0; i < models.size(); ++i) {
    const uint32_t start = static_cast<uint32_t>(std::stoi(models[i].startChannel.substr(2)));
    auto at = byStart.begin();
    // Going past every start that is less than or equal, compared unsigned, places a model after
    // its ties and puts negative starts last.
    while (at != byStart.end() &&
           static_cast<uint32_t>(std::stoi(models[*at].startChannel.substr(2))) <= start) {
      ++at;
    }
    byStart.insert(at, i);
  }
  std::vector<size_t> byName;
  for (size_t i = 0; i < byStart.size(); ++i) {
    const CString name(models[byStart[i]].name.c_str());
    auto at = byName.begin();
    // Going past every name that is not greater places a name after its case-folded equals, so
    // ties stay in start order. byName holds positions into byStart, which are indices of the
    // records as read.
    while (at != byName.end() && !(name.CompareNoCase(models[byStart[*at]].name.c_str()) < 0)) {
      ++at;
    }
    byName.insert(at, i);
  }
  std::vector<std::string> startOrder, nameOrder;
  for (size_t i : byStart) startOrder.push_back(models[i].tag);
  for (size_t k : byName) nameOrder.push_back(models[byStart[k]].tag);

  const ModelsRead read = readModels(models);
  const std::vector<CModelRecord*> records = pointers(read.models);
  EXPECT_EQ(texts(records, &CModelRecord::m_strDisplayAs), startOrder);
  const std::vector<uint32_t> order = NameOrder(records);
  std::vector<std::string> tags;
  for (uint32_t k : order) tags.push_back(records[k]->m_strDisplayAs.GetString());
  EXPECT_EQ(tags, nameOrder);
  const std::vector<std::string> shown = lines(ModelListLines(records, order));
  ASSERT_EQ(shown.size(), models.size());
  for (size_t k = 0; k < byName.size(); ++k) {
    // ASSERT stops at the first line that differs and reports its position k.
    ASSERT_EQ(shown[k], "100 :  " + models[byStart[byName[k]]].name) << k;
  }
}

TEST(ReadModels, HandlesLongTextsWhole) {
  const std::string name = repeat("Mega Tree ", 40);                  // 400 characters
  // "Controller" repeated 15 times is 150 bytes, so the ':' sits at byte 150.
  const std::string startChannel = repeat("Controller", 15) + ":42";  // the ':' past byte 100
  const ControllersRead controllers =
      ReadControllers(Parsed("<Networks><Controller Name='C'><network NetworkType='E131' "
                             "MaxChannels='100'/></Controller></Networks>")
                          .document,
                      0);
  const ModelsRead read =
      ReadModels(Parsed("<zorb><models><model name='" + name + "' StartChannel='" + startChannel +
                        "' Controller='C'/></models></zorb>")
                     .document,
                 pointers(controllers.controllers), controllers.nextChannel);
  WriteModelsCsv(pointers(read.models));
  // The CSV row keeps both texts whole, and 42, the number after the ':', gets its own field.
  EXPECT_EQ(testsupport::readFile("Models.csv"), name + ",,,C," + startChannel + ",42,58\n");
  EXPECT_EQ(lines(ModelListLines(pointers(read.models), {0})),
            std::vector<std::string>{"100 :  " + name});
}

TEST(ApplySavedIntensities, GivesEachModelTheFirstSavedPercentOfItsExactName) {
  std::vector<std::unique_ptr<CModelRecord>> models;
  for (const char* name : {"Arch", "arch", "Tree", "Bush", "Arch"}) {
    models.push_back(std::make_unique<CModelRecord>());
    models.back()->m_strName = name;
  }
  // Names match exactly and the first entry wins. The first "Arch" takes 50, not 20. "arch" and
  // "Bush" find no exact match and keep 100. "Tree" keeps 250 unchanged. "Gone" matches no model.
  const std::pair<const char*, int32_t> entries[] = {
      {"Arch", 50}, {"Tree", 250}, {"Arch", 20}, {"BUSH", 40}, {"Gone", -7}};
  std::vector<std::unique_ptr<CModelIntensity>> saved;
  for (const auto& entry : entries) {
    saved.push_back(std::make_unique<CModelIntensity>());
    saved.back()->m_strName = entry.first;
    saved.back()->m_nIntensity = entry.second;
  }
  ApplySavedIntensities(pointers(models), pointers(saved));
  std::vector<uint32_t> percents;
  for (const auto& model : models) percents.push_back(model->m_nIntensity);
  EXPECT_EQ(percents, (std::vector<uint32_t>{50, 100, 250, 100, 50}));
}

// Thousands of saved entries over few names, many repeated or alike apart from case, against the
// first equal name found one by one.
TEST(ApplySavedIntensities, FindsTheFirstEntryOfEachNameAmongManyAsAScanWould) {
  std::mt19937 random(18);
  const auto someName = [&random] {
    std::string name = "Arch";
    // Names are "Arch" plus up to three of 'a', 'A', 0xE9 or space. Many are alike apart from case
    // or trailing spaces, and none of those may match each other.
    for (int k = static_cast<int>(random() % 4); k > 0; --k) name += "aA\xe9 "[random() % 4];
    return name;
  };
  std::vector<std::unique_ptr<CModelIntensity>> saved;
  for (int i = 0; i < 2000; ++i) {
    saved.push_back(std::make_unique<CModelIntensity>());
    saved.back()->m_strName = someName().c_str();
    // Each entry's percent is its index, so a wrong choice of entry shows up as a wrong number.
    saved.back()->m_nIntensity = i;
  }
  std::vector<std::unique_ptr<CModelRecord>> models;
  std::vector<uint32_t> expected;
  for (int i = 0; i < 3000; ++i) {
    models.push_back(std::make_unique<CModelRecord>());
    models.back()->m_strName = someName().c_str();
    uint32_t percent = 100;
    for (const auto& entry : saved) {
      // The reference takes the first saved entry whose name is exactly equal and falls back to
      // 100 when there is none.
      if (entry->m_strName == models.back()->m_strName) {
        percent = static_cast<uint32_t>(entry->m_nIntensity);
        break;
      }
    }
    expected.push_back(percent);
  }
  ApplySavedIntensities(pointers(models), pointers(saved));
  std::vector<uint32_t> percents;
  for (const auto& model : models) percents.push_back(model->m_nIntensity);
  EXPECT_EQ(percents, expected);
}

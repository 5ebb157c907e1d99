// What the tool's benches share: a prompt stand-in that ends the bench, the working folder's
// path, and the large shows of the load benches.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "Prompts.h"

// Any prompt means the measured road left the one it should take: it ends the benchmark.
class NoPrompts : public PromptService {
 public:
  PromptAnswer Ask(const PromptRequest& request) override;
};

// The absolute path of the working folder.
std::string workingFolder();

// The order in which a show file holds its models.
enum class Order { Ascending, Descending, Shuffled };
extern const std::pair<Order, const char*> kOrders[3];

// show/norvex_networks.xml and show/norvex_rgbeffects.xml in the working folder: 16 controllers
// of equal blocks, each with two counted networks, enough for three channels a model; model i
// ("Prop <i in seven digits>") is the i-th in start order and in name order, and the effects file
// holds the models in the order given.
void writeLoadShow(uint32_t models, Order order);

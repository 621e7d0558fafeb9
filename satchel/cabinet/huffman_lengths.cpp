#include "huffman_lengths.h"

#include <string.h>

#include <algorithm>
#include <vector>

namespace {
// Plain Huffman code lengths of the counted symbols (at least two), which may pass any limit.
// Ties go the same way every time: leaves by count then by symbol, leaves before inner nodes.
unsigned Unlimited(const std::vector<uint32_t> &weights, const std::vector<unsigned> &symbols,
                   uint8_t *lengths) {
  const size_t n = symbols.size();
  std::vector<unsigned> order(n);
  for (size_t i = 0; i < n; i++) order[i] = (unsigned)i;
  std::sort(order.begin(), order.end(), [&](unsigned a, unsigned b) {
    return weights[a] != weights[b] ? weights[a] < weights[b] : a < b;
  });
  // Nodes 0..n-1 are the leaves, n.. the inner nodes in the order they are made; inner nodes
  // come out of the merge in rising weight, so two queues stand in for a heap.
  std::vector<uint64_t> weight(2 * n - 1);
  std::vector<unsigned> parent(2 * n - 1, 0);
  for (size_t i = 0; i < n; i++) weight[i] = weights[order[i]];
  size_t leaf = 0, inner = n, made = n;
  auto take = [&]() {
    if (leaf < n && (inner == made || weight[leaf] <= weight[inner])) return leaf++;
    return inner++;
  };
  for (; made < 2 * n - 1; made++) {
    size_t a = take(), b = take();
    weight[made] = weight[a] + weight[b];
    parent[a] = parent[b] = (unsigned)made;
  }
  std::vector<unsigned> depth(2 * n - 1, 0);
  unsigned longest = 0;
  for (size_t node = 2 * n - 2; node-- > 0;) {
    depth[node] = depth[parent[node]] + 1;
    if (node < n) {
      lengths[symbols[order[node]]] = (uint8_t)depth[node];
      longest = std::max(longest, depth[node]);
    }
  }
  return longest;
}
}  // namespace

void HuffmanLengths(const uint32_t *counts, unsigned n, unsigned maxLength, uint8_t *lengths) {
  memset(lengths, 0, n);
  std::vector<unsigned> symbols;
  std::vector<uint32_t> weights;
  for (unsigned s = 0; s < n; s++)
    if (counts[s]) {
      symbols.push_back(s);
      weights.push_back(counts[s]);
    }
  if (symbols.empty()) return;
  if (symbols.size() == 1) {
    unsigned other = symbols[0] + 1 < n ? symbols[0] + 1 : symbols[0] - 1;
    lengths[symbols[0]] = lengths[other] = 1;
    return;
  }
  // Too long a code: flatten the counts (halved, none below 1) until it fits. Rare, since the
  // limits allow thousands of symbols to one, and the cost of the flattening is small.
  while (Unlimited(weights, symbols, lengths) > maxLength)
    for (uint32_t &w : weights) w = (w >> 1) | 1;
}

void CanonicalCodes(const uint8_t *lengths, unsigned n, uint16_t *codes) {
  unsigned next = 0;
  for (unsigned length = 1; length <= 16; length++) {
    for (unsigned s = 0; s < n; s++)
      if (lengths[s] == length) codes[s] = (uint16_t)next++;
    next <<= 1;
  }
}

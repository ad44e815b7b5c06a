// Operations on the model state: result-item labels, allocation of the grid
// fields, the wetted-area factor, point location and the small array helpers.
#include "model/state.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "io/messages.h"
#include "io/stop.h"
#include "io/textio.h"
#include "model/memory.h"

namespace qf {

namespace {

// Pairs a result-item code with a one-character key and a title; a blank key is stored as a space
// and still goes into the label.
struct ItemInfo {
  int code;
  char key;
  const char* title;
};

// Codes run 1 to 18, then 21 and 22, so item_known is false for 19 and 20 and for every other code
// outside the table.
constexpr ItemInfo kItems[] = {
    {1, 'D', "Flow Depth [m]"},          {2, 'W', "Water Level [m]"},
    {3, 'V', "Flow Velocity [m/s]"},     {4, 'S', "Specific Flow [m2/s]"},
    {5, 'F', "Froude Number [-]"},       {6, 'B', "Bed Level [m]"},
    {7, ' ', "Bed Shear Stress [N/m2]"}, {8, ' ', "Bed Load [m2/s]"},
    {9, 'R', "Roughness Diameter [m]"},  {10, 'N', "Mannings n [SI]"},
    {11, 'K', "k-Strickler [SI]"},       {12, 'C', "Concentration [mg/m3]"},
    {13, 'T', "Temperature [K]"},        {14, ' ', "Viscosity [m2/s]"},
    {15, ' ', "Draught of Float [m]"},   {16, ' ', "Vegetation Factor [m]"},
    {17, 'E', "Energy Level [m]"},       {18, 'I', "Inundation Time [h]"},
    {21, 'X', "X-Velocity [m/s]"},       {22, 'Y', "Y-Velocity [m/s]"},
};

// Linear scan that returns the first entry with the code, or null when none matches; the table is
// small, so no index is kept.
const ItemInfo* find_item(int code) {
  for (const auto& it : kItems) {
    if (it.code == code) return &it;
  }
  return nullptr;
}

// The float fields in allocation order with the message group of each.
struct FieldRef {
  // Pointer to one float vector of FlowValues, so that alloc_flow and dealloc_flow can size and
  // check all listed fields in one loop; the groups only select the number printed in the Stop
  // message.
  std::vector<float> FlowValues::*field;
  int alloc_group;
  int dealloc_group;
};

// The byte vectors ldry and outside are not listed; alloc_flow reports them as group 4 and
// dealloc_flow as group 3.
constexpr FieldRef kFields[] = {
    {&FlowValues::h, 1, 1},      {&FlowValues::q, 1, 1},    {&FlowValues::r, 1, 1},
    {&FlowValues::c, 1, 1},      {&FlowValues::zb, 1, 1},   {&FlowValues::ks, 1, 1},
    {&FlowValues::zbr, 1, 1},    {&FlowValues::veg, 1, 1},  {&FlowValues::us, 2, 2},
    {&FlowValues::nu, 2, 2},     {&FlowValues::af, 2, 2},   {&FlowValues::qq, 2, 2},
    {&FlowValues::rr, 2, 2},     {&FlowValues::src, 2, 2},  {&FlowValues::srcm, 3, 3},
    {&FlowValues::dzbx, 3, 3},   {&FlowValues::dzby, 3, 3}, {&FlowValues::fleak, 3, 3},
    {&FlowValues::hfloat, 3, 3}, {&FlowValues::qb, 3, 3},   {&FlowValues::tind, 3, 3},
};

// Every allocation or size failure ends here as a Stop with code 1, whose message carries the
// operation and the group number.
[[noreturn]] void trouble(const char* what, int group) {
  throw Stop(1,
             std::string("*** Trouble ") + what + " flow values(" + std::to_string(group) + ")***");
}

}  // namespace

bool item_known(int code) {
  return find_item(code) != nullptr;
}

// Builds a space, the key and the title, padded to 32 characters; for code 1 this is " DFlow Depth
// [m]" plus padding, and an unknown code gives 32 padding characters only.
std::string item_label(int code) {
  const ItemInfo* it = find_item(code);
  if (it == nullptr) return pad("", 32);
  std::string s = " ";
  s += it->key;
  s += it->title;
  return pad(s, 32);
}

std::string time_label() {
  return pad("Time[h]", 32);
}

// A zero size leaves the current arrays as they are; any other size first releases them, so a
// negative size frees the old fields before it stops.
void alloc_flow(Model& m, long n) {
  if (n == 0) return;
  dealloc_flow(m);
  FlowValues& f = m.f;
  if (n < 0) trouble("allocating", 1);
  const auto size = static_cast<std::size_t>(n);
  for (const auto& fr : kFields) {
    try {
      assign_zeros(f.*fr.field, size);
    } catch (const std::bad_alloc&) {
      trouble("allocating", fr.alloc_group);
    } catch (const std::length_error&) {
      trouble("allocating", fr.alloc_group);
    }
  }
  try {
    assign_zeros(f.ldry, size);
    assign_zeros(f.outside, size);
  } catch (const std::bad_alloc&) {
    trouble("allocating", 4);
  } catch (const std::length_error&) {
    trouble("allocating", 4);
  }
  // Set only after every vector has n zeros; a throw on the way leaves the flag false.
  f.allocated = true;
}

// Uses the depth vector as the reference size; a field of another length stops the run before the
// remaining fields are released.
void dealloc_flow(Model& m) {
  FlowValues& f = m.f;
  if (!f.allocated) return;
  const std::size_t n = f.h.size();
  for (const auto& fr : kFields) {
    std::vector<float>& v = f.*fr.field;
    if (v.size() != n) trouble("deallocating", fr.dealloc_group);
    // Swapping with an empty vector gives the storage back, which clear() would keep.
    std::vector<float>().swap(v);
  }
  if (f.ldry.size() != n || f.outside.size() != n) trouble("deallocating", 3);
  std::vector<std::uint8_t>().swap(f.ldry);
  std::vector<std::uint8_t>().swap(f.outside);
  f.allocated = false;
}

// Wetted-area factor of 1-based node k: one plus the side-wall areas around the node, divided by
// the plan area; invalid input gives 1.
float area(const Model& m, int k) {
  const FlowValues& f = m.f;
  const int nn = m.coin1.nn;
  const int nxx = m.coin1.nxx;
  const float dx = m.coin.dx;
  const float dy = m.coin.dy;
  const float plan = dx * dy;
  if (nn <= 0 || k < 1 || k > nn || plan == 0.0f) return 1.0f;
  // Wall heights relative to the node's bed keep the depth's digits where a
  // 32-bit level far above the datum would round them.
  const float z = f.zb[k - 1];
  const float depth = f.h[k - 1];
  // Neighbour indices are clamped to 1..nn so that nodes at either end of the array read valid
  // entries; each wall is the neighbour's bed rise, capped at the depth and never negative.
  auto wall = [&](int kn) {
    kn = std::clamp(kn, 1, nn);
    const float w = std::min(f.zb[kn - 1] - z, depth);
    return w > 0.0f ? w : 0.0f;
  };
  const float west = wall(k - 1);
  const float south = wall(k - nxx);
  const float east = wall(k + 1);
  const float north = wall(k + nxx);
  // Example: dx = 2, dy = 3, depth 0.5, east bed 1 m higher, all others lower: east = 0.5, factor
  // = 1 + 3·0.5/6 = 1.25.
  return 1.0f + (dy * (west + east) + dx * (south + north)) / plan;
}

// Shifts the point back by half a cell and takes, per axis, the first index from 1 whose next
// coordinate is not below it; a point before index 1, past the second-to-last coordinate or on an
// axis with fewer than 3 entries leaves that index 0.
void getpos(const Model& m, float x, float y, int& i, int& j, int& k, Messages* msg, int listing) {
  const Coin1& c1 = m.coin1;
  const float hx = x - m.coin.dx / 2.0f;
  const float hy = y - m.coin.dy / 2.0f;
  i = 0;
  j = 0;
  k = 0;
  if (c1.nxx >= 3 && !(hx < c1.xc[1])) {
    for (int ii = 1; ii <= c1.nxx - 2; ++ii) {
      if (hx <= c1.xc[ii + 1]) {
        i = ii;
        break;
      }
    }
  }
  if (c1.nyy >= 3 && !(hy < c1.yc[1])) {
    for (int jj = 1; jj <= c1.nyy - 2; ++jj) {
      if (hy <= c1.yc[jj + 1]) {
        j = jj;
        break;
      }
    }
  }
  // k is only set when both indices are found; with nxx = 5, i = 1 and j = 1 give k = 7.
  if (i != 0 && j != 0) {
    k = (i + 1) + j * c1.nxx;
  } else if (msg != nullptr) {
    msg->iierr(1, "position out of model domain", listing);
  }
}

// Copies source a into destination b and allows the ranges to overlap; a count of zero or less
// does nothing.
void mmove(const float* a, float* b, long n) {
  if (n > 0) std::memmove(b, a, static_cast<std::size_t>(n) * sizeof(float));
}

// A count of zero or less leaves the array untouched.
void mmset(float* a, long n, float v) {
  if (n > 0) std::fill(a, a + n, v);
}

}  // namespace qf

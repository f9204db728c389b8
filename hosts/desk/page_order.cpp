/*
 * Builds page orders as lists of names and applies one to a document by single moves. `arrange`
 * keeps its own copy of the names in the range and repeats each move on it, so the positions it
 * finds match the document's.
 */
#include "page_order.h"

#include <algorithm>

namespace desk {

PageOrder withBacksInterleaved(const PageOrder& fronts, const PageOrder& backs) {
  PageOrder order;
  const std::size_t paired = std::min(fronts.size(), backs.size());
  for (std::size_t i = 0; i < fronts.size(); ++i) {
    order.push_back(fronts[i]);
    // Fronts A B C with backs scanned as c b a give A a B b C c. Fronts beyond the number of backs
    // get no back.
    if (i < paired) order.push_back(backs[paired - 1 - i]);
  }
  order.insert(order.end(), backs.begin() + static_cast<std::ptrdiff_t>(paired), backs.end());
  return order;
}

PageOrder orderOf(Document& document, int first, int count) {
  PageOrder order;
  for (int i = first; i < first + count && i < document.pageCount(); ++i) order.push_back(document.pageName(i));
  return order;
}

bool arrange(Document& document, int first, const PageOrder& order) {
  PageOrder now = orderOf(document, first, static_cast<int>(order.size()));
  for (std::size_t place = 0; place < order.size(); ++place) {
    // The search starts at `place` because the places before it already hold their names. With
    // duplicate names, the first one still unplaced is taken.
    const auto found = std::find(now.begin() + static_cast<std::ptrdiff_t>(place), now.end(), order[place]);
    if (found == now.end()) return false;
    const auto from = static_cast<int>(found - now.begin());
    if (from != static_cast<int>(place) &&
        !document.movePage(first + from, first + static_cast<int>(place)))
      return false;
    // The name moves to `place` and those between shift back by one: [x y z] with z wanted first
    // becomes [z x y].
    std::rotate(now.begin() + static_cast<std::ptrdiff_t>(place), found, found + 1);
  }
  return true;
}

}  // namespace desk

/*
 * With the logo flag the product title stands alone; otherwise the brand and suffix follow it,
 * joined by " - " only when a title is given.
 */
#include "engine/session/window_title.h"

namespace kox {

std::string windowTitle(std::string_view productTitle, bool logoFlag) {
  if (logoFlag) return std::string(productTitle);
  std::string brand = std::string(kBrandName) + kWizardSuffix;
  if (productTitle.empty()) return brand;
  return std::string(productTitle) + " - " + brand;
}

std::string windowTitleSuffix() { return std::string(" - ") + kBrandName + kWizardSuffix; }

}  // namespace kox

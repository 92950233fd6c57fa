#pragma once
// The names the data folder is made of: the company's and the product's.
#include <filesystem>

namespace tolka::desktop {

struct ProductNames {
  std::filesystem::path company;
  std::filesystem::path product;
};

// On Windows the running program's version information names them; a program without it (the
// tools) and Linux use Tolka's own: "Tolka" and "Tolka".
ProductNames productNames();

}  // namespace tolka::desktop

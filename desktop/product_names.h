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

// How the desktop program names itself, and how it is stopped, in the data folder's lock
// (core/data_folder_lock.h), for a second start to tell the user.
inline constexpr char lockedAs[] = "tolka";
inline constexpr char stoppedBy[] = "“Quit Tolka” in its tray menu";

}  // namespace tolka::desktop

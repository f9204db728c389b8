// Prints where Pelvane's platform library finds its data directory and the title of
// one help topic read from there; run against an installed platform library.

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/help_file.h"
#include "platform/paths.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const auto help = platform::readHelpFile(platform::dataDirectory() / argv[1]);
  const platform::HelpTopic* topic = help ? help->find(static_cast<std::uint32_t>(std::stoul(argv[2]))) : nullptr;
  std::printf("%s\n%s\n", platform::dataDirectory().c_str(), topic ? topic->title.c_str() : "(no topic)");
  return topic ? 0 : 1;
}

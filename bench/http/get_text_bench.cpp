// Sequential GetText calls on one THttpClient, as the programs make them: the peer to compare
// with is one curl process fetching the same addresses over one connection.
//   get_text_bench URL COUNT   prints the elapsed time in microseconds
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>

#include "facilities/http/http_client.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: get_text_bench URL COUNT\n";
    return 2;
  }
  const std::string url = argv[1];
  const int count = std::atoi(argv[2]);
  marvis::THttpClient client;
  client.HandleRedirects = true;
  size_t bytes = 0;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i)
    bytes += client.GetText(url).size();
  auto elapsed = std::chrono::steady_clock::now() - start;
  std::cout << std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count() << "\n";
  return bytes > 0 ? 0 : 1;
}

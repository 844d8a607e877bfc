/*
 * Turns bencode text into a value and a value back into text, and runs a callable on a thread with
 * a small stack. The encoder keeps pending work in a vector, so nested values cost heap rather
 * than call stack. The thread part has a Win32 and a pthread form; both lend the callable to the
 * thread by pointer and wait for it to end.
 */
#include "BencodeTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

#include "bencode/BencContainers.h"

#ifdef _WIN32
#include <windows.h>

#include "win/UniqueHandle.h"
#else
#include <pthread.h>
#endif

namespace ssio::test {
namespace {

void AppendString(std::string& out, const BencString& s) {
  out += std::to_string(s.length);
  out += ':';
  // Appended by count, so NUL bytes inside the string are kept.
  out.append(reinterpret_cast<const char*>(s.data), s.length);
}

#ifdef _WIN32
DWORD WINAPI RunWork(void* parameter) {
  (*static_cast<const std::function<void()>*>(parameter))();
  return 0;
}
#else
void* RunWork(void* parameter) {
  (*static_cast<const std::function<void()>*>(parameter))();
  return nullptr;
}
#endif

}  // namespace

long long ParseText(const std::string& text, BencEntity& out) {
  const uint8_t* begin = reinterpret_cast<const uint8_t*>(text.data());
  const uint8_t* end = BencEntity::Parse(begin, out, begin + text.size());
  return end ? end - begin : -1;
}

// Iterative like the code under test, so the deep-value tests can use it.
std::string Encode(const BencEntity& value) {
  struct Item {
    const BencEntity* value;  // null: a closing e
    const BencString* key;    // written before the value when set
  };
  std::string out;
  std::vector<Item> todo{{&value, nullptr}};
  while (!todo.empty()) {
    // Copied before the pop, since later pushes may reallocate the vector.
    Item item = todo.back();
    todo.pop_back();
    if (item.key) AppendString(out, *item.key);
    const BencEntity* e = item.value;
    if (!e) {
      out += 'e';
      continue;
    }
    switch (e->Kind()) {
      case BencEntity::kInteger:
        out += 'i' + std::to_string(e->Integer()) + 'e';
        break;
      case BencEntity::kString:
        AppendString(out, *e->String());
        break;
      case BencEntity::kList: {
        out += 'l';
        // Pushed before the children, so it is popped after them and everything nested in them.
        // For li1ei2ee the stack gets e, 2, 1 and gives back 1, 2, e.
        todo.push_back({nullptr, nullptr});
        const BencList* list = e->List();
        // Testing before the decrement keeps the unsigned index from wrapping: count 0 pushes
        // nothing, count 2 pushes elements 1 and 0.
        for (uint32_t i = list->count; i-- > 0;) todo.push_back({&list->elements[i], nullptr});
        break;
      }
      case BencEntity::kDictionary: {
        out += 'd';
        todo.push_back({nullptr, nullptr});
        // Gathered first so the forward walk can be pushed in reverse.
        std::vector<const BencDictionaryNode*> nodes;
        for (const BencDictionaryNode& node : *e->Dictionary()) nodes.push_back(&node);
        for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) todo.push_back({&(*it)->value, &(*it)->key});
        break;
      }
      default:
        break;
    }
  }
  return out;
}

#ifdef _WIN32
void RunOnSmallStack(const std::function<void()>& work) {
  // Without the reservation flag, the size would set the initial commit and leave the reserve at
  // the executable's default.
  UniqueHandle thread(CreateThread(nullptr, 256 * 1024, RunWork, const_cast<std::function<void()>*>(&work),
                                   STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
  ASSERT_TRUE(thread) << GetLastError();
  ASSERT_EQ(WaitForSingleObject(thread.Get(), INFINITE), WAIT_OBJECT_0);
  DWORD code = 1;
  ASSERT_TRUE(GetExitCodeThread(thread.Get(), &code));
  EXPECT_EQ(code, 0u);
}
#else
void RunOnSmallStack(const std::function<void()>& work) {
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, 256 * 1024), 0);
  pthread_t thread;
  const int started = pthread_create(&thread, &attributes, RunWork, const_cast<std::function<void()>*>(&work));
  // Destroyed before the check, so a failed start releases the attributes too; a started thread no
  // longer needs them.
  pthread_attr_destroy(&attributes);
  ASSERT_EQ(started, 0);
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
}
#endif

}  // namespace ssio::test

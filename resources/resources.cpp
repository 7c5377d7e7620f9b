// The resource trees are compiled into object files that CMake links into every
// consumer; this file only gives the library a translation unit of its own.
namespace tg_resources_anchor {
int anchor = 0;
}

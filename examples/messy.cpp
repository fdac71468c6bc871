// inventory.cpp -- keeps stock counts for a small shop
#include <cstdio>
#include <map>
#include <string>
// Wrapping the if in do/while keeps an else after the macro from binding to it.
#define CHECK(cond, msg) \
    do { if (!(cond)) std::fprintf(stderr, "%s\n", msg); } while (0)

namespace shop {
  struct Item { std::string name; int count; double price; };

class Inventory
{
public:
        void add(const std::string& name,int count,double price) {
    // The reference points into the map, so the assignments below change the stored item; a new
    // one starts with count 0.
    Item& item = items[name];   // creates the entry when missing
  item.name = name;
      item.count += count;
   item.price = price; }

  bool take(const std::string& name, int count)
  {
   // Looking up with find leaves the map unchanged when the name is unknown.
   auto found = items.find(name);
      if (found == items.end())
   return false;
         if (found->second.count < count) { std::printf("only %d left\n", found->second.count); return false; }
    // Reached only when the stock suffices, so taking the last piece leaves an entry with count 0.
    found->second.count -= count;
 return true;
  }

    double value() const {
  double total = 0;
        for (const auto& entry : items)
  total += entry.second.count * entry.second.price;     /* price per piece */
   return total;
}

private:
std::map<std::string, Item> items;
};
}



const char* describe(int code)
{
        switch (code)
    {
    case 0:
 return "ok { all in stock }";
      case 1:
          return "low /* reorder */ soon";
  default:
            return R"(unknown {code})";
    }
}
int main()
{
shop::Inventory stock;
  stock.add("bolt", 100, 0.25);
     stock.add("nut",250,0.1);
  // Leaves 60 of the 100 bolts, so the total printed below is 15 + 25 = 40.00.
  CHECK(stock.take("bolt", 40), "could not take bolts");
    if (!stock.take("washer", 1))
        std::printf("no washers\n");
  std::printf("%s: %.2f\n", describe(0), stock.value()); // total value
 return 0;
}

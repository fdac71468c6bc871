// inventory.cpp -- keeps stock counts for a small shop
#include <cstdio>
#include <map>
#include <string>

// The do/while makes the macro one statement, so it takes a semicolon and fits an unbraced if. A
// failed check is reported and execution goes on.
#define CHECK(cond, msg) \
    do { if (!(cond)) { std::fprintf(stderr, "check failed: %s\n", msg); } } while (0)

// In a raw string the line breaks, the brace and the slashes are all plain text, printed as they
// stand.
static const char* kUsage = R"(usage: inventory [file]
  reads lines of the form   name count price
  {   // prints the stock and its value
  })";

namespace shop {
    const int kMaxCount = 10'000;                 // per item
    struct Item { std::string name; int count; double price; };

/*
* One Item per name; a name that was never added has no entry.
*/
    class Inventory {
        public:
        void add(const std::string& name,int count,double price) {
            // A new entry is value-initialized, so its count starts at 0 and the addition below is
            // sound.
            Item& item = items[name];             // creates the entry when missing
            item.name = name;
            item.count += count;
            // Caps the total, not the single delivery: 9,990 held plus 20 gives 10,010, stored as
            // 10,000.
            if (item.count > kMaxCount)
                item.count = kMaxCount;
            // The latest price applies to the whole stock of the item, earlier pieces included.
            item.price = price;
        }

        bool take(const std::string& name, int count) {
            // Uses find because operator[] would create an empty entry for an unknown name.
            auto found = items.find(name);
            if (found == items.end())
                return false;
            // All or nothing: a request above the stock leaves the count as it was.
            if (found->second.count < count) {
                std::printf("only %d left of '%s'\n", found->second.count, name.c_str());
                return false;
            }
            found->second.count -= count;
            return true;
        }

        double value() const {
            double total = 0;
            for (const auto& entry : items)
                                                  // price per piece
                total += entry.second.count * entry.second.price;
            return total;
        }

        private:
        std::map<std::string, Item> items;
    };
}


const char* describe(int code) {
    switch (code) {
        case 0:
            return "ok { all in stock }";
        case 1:                                   // few left
            return "low /* reorder */ soon";
        default:
            return "don't know // yet";
    }
}


int main(int argc, char**) {
    shop::Inventory stock;
    if (argc > 1) std::fputs(kUsage, stdout);
    stock.add("bolt", 100, 0.25);
    stock.add("nut",250,0.1);
    // The macro evaluates its condition once, so this takes 40 bolts and leaves 60; value() then
    // gives 60 * 0.25 + 250 * 0.1 = 40.00.
    CHECK(stock.take("bolt", 40), "could not take bolts");
    if (!stock.take("washer", 1))
        std::printf("no washers\n");
    else
        std::printf("took a washer\n");
                                                  // total
    std::printf("%s: %.2f\n", describe(0), stock.value());
    return 0;
}

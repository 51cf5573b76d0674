#pragma once
// The delete-many list: the patients of the patient grid as items of six
// ';'-separated columns (name, ID, birth date, sex, inserted, status), sorted
// by one column with a tie-breaker, and deleted one by one with a status
// per item.

#include <functional>
#include <string>
#include <vector>

// -1, 0 or 1: as numbers when both are made of digits, commas and full stops
// and convert, else as texts ignoring case.
signed char CompareItems(const std::string &a, const std::string &b);

namespace studybase {

class TDeleteList {
public:
  enum Column { Name, ID, BirthDate, Sex, Inserted, Status, ColumnCount };
  struct Item {
    std::vector<std::string> parts; // ColumnCount texts
    bool selected = false;
    const std::string &Part(int i) const { return parts[size_t(i)]; }
  };
  // The statuses an item shows.
  static constexpr const char *Selected = "Selected for deletion";
  static constexpr const char *Deleting = "Deleting...";
  static constexpr const char *Deleted = "Deleted";
  static constexpr const char *Failed = "Deletion failed.";

  // One patient row's texts: name, ID, birth date, sex, inserted.
  void Fill(const std::vector<std::vector<std::string>> &rows);
  const std::vector<Item> &Items() const { return fItems; }
  std::vector<Item> &Items() { return fItems; }
  // "name;ID;birth;sex;inserted;status".
  static std::string ItemText(const Item &item);

  // A header click: the same column reverses, another ascends; the status
  // column is not sortable.
  void HeaderClick(int column);
  int SortColumn() const { return fSortColumn; }
  bool Descending() const { return fDescending; }
  // The sort column's comparison, then the name (or, sorting by name, the ID).
  signed char CompareItem(const Item &a, const Item &b) const;

  // Marks the selected items "Selected for deletion" and counts them.
  int MarkSelected();
  void ClearStatuses();
  // Deletes the selected items, at most n of them succeeding, through
  // deletePatient(name, ID); changed(i) after each status change. Returns
  // the number deleted.
  int DeleteSelected(int n,
                     const std::function<bool(const std::string &, const std::string &)> &deletePatient,
                     const std::function<void(size_t)> &changed = {});

  static std::string NothingSelectedText();
  static std::string QuestionText(int n);
  static std::string DoneText(int k);

private:
  std::vector<Item> fItems;
  int fSortColumn = 0;
  bool fDescending = false;
};

} // namespace studybase

// Read-ahead for the file search: the calling thread walks the directory
// list and hands each file to a pool of readers by its place in the walk;
// verdicts are told strictly in that order, as they arrive.
#include "filesearch/orderedsearch.h"

#include "filesearch/searchwalk.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

enum Verdict : char { Pending, NoMatch, Match };

class ReadAhead {
public:
    ReadAhead(const SearchTerms& terms, unsigned readers, const std::function<void(const std::string&)>& found)
        : terms_(terms), found_(found)
    {
        for (unsigned i = 0; i < std::max(readers, 1u); ++i) {
            try {
                threads_.emplace_back([this] { Read(); });
            } catch (...) {
                break; // fewer readers; with none, Add reads each file itself
            }
        }
    }

    ~ReadAhead()
    {
        {
            std::lock_guard lock(mutex_);
            walked_ = true;
        }
        work_.notify_all();
        for (std::thread& t : threads_)
            t.join();
    }

    // Called by the walk for each file, in order. The files go to the
    // readers a few dozen at a time: handing each over on its own cost a
    // lock and often a wake-up per file, as much as reading a small file.
    void Add(const std::string& path)
    {
        if (threads_.empty()) {
            if (ReadOne(inline_, path) == Match)
                found_(path);
            return;
        }
        batch_.push_back(path);
        if (batch_.size() == kBatch)
            HandOver();
    }

    // Called once the walk is done: tells every remaining verdict. Reads
    // the files no reader has taken yet rather than wait for each verdict:
    // a wake-up per file cost as much as the reading.
    void Finish()
    {
        std::unique_lock lock(mutex_);
        for (std::string& path : batch_)
            files_.push_back({std::move(path), Pending});
        batch_.clear();
        walked_ = true;
        work_.notify_all();
        for (;;) {
            TellReady(lock);
            if (files_.empty())
                return;
            if (claimed_ < told_ + files_.size()) {
                ReadNext(inline_, lock);
                continue;
            }
            tellerWaits_ = true;
            done_.wait(lock, [this] { return files_.front().verdict != Pending; });
            tellerWaits_ = false;
        }
    }

private:
    static constexpr std::size_t kBatch = 32;

    struct File {
        std::string path;
        Verdict verdict;
    };

    void HandOver()
    {
        std::unique_lock lock(mutex_);
        for (std::string& path : batch_)
            files_.push_back({std::move(path), Pending});
        batch_.clear();
        work_.notify_all();
        TellReady(lock);
    }

    // Tells the verdicts that are in, from the first untold on, up to the
    // first still pending. Called and returns with the lock held.
    void TellReady(std::unique_lock<std::mutex>& lock)
    {
        while (!files_.empty() && files_.front().verdict != Pending) {
            File file = std::move(files_.front());
            files_.pop_front();
            ++told_;
            if (file.verdict == Match) {
                lock.unlock();
                found_(file.path);
                lock.lock();
            }
        }
    }

    // Takes the first file no one has taken and reads it. Called and
    // returns with the lock held.
    void ReadNext(FileMatcher& matcher, std::unique_lock<std::mutex>& lock)
    {
        const std::size_t index = claimed_++;
        const std::string path = files_[index - told_].path;
        lock.unlock();
        const Verdict verdict = ReadOne(matcher, path);
        lock.lock();
        files_[index - told_].verdict = verdict;
        if (index == told_ && tellerWaits_)
            done_.notify_one();
    }

    void Read()
    {
        FileMatcher matcher(terms_);
        std::unique_lock lock(mutex_);
        for (;;) {
            work_.wait(lock, [this] { return claimed_ < told_ + files_.size() || walked_; });
            if (claimed_ == told_ + files_.size())
                return; // walked and all claimed
            ReadNext(matcher, lock);
        }
    }

    static Verdict ReadOne(FileMatcher& matcher, const std::string& path)
    {
        HFILE hf;
        if (OpenSearchFile(path.c_str(), &hf) != NO_ERROR)
            return NoMatch;
        const bool matches = matcher.MatchFile(hf);
        DosClose(hf);
        return matches ? Match : NoMatch;
    }

    const SearchTerms& terms_;
    const std::function<void(const std::string&)>& found_;
    FileMatcher inline_{terms_};
    std::mutex mutex_;
    std::condition_variable work_; // a file to read, or the walk is done
    std::condition_variable done_; // the first untold verdict came in
    bool tellerWaits_ = false;     // the walk's thread waits on done_
    std::vector<std::string> batch_; // walked, not yet handed to the readers
    std::deque<File> files_;       // untold files, in walk order
    std::size_t told_ = 0;         // files told and dropped from the front
    std::size_t claimed_ = 0;      // files handed to readers, counted from the first
    bool walked_ = false;
    std::vector<std::thread> threads_;
};

} // namespace

APIRET RunOrderedSearch(PCSZ dirList, const SearchTerms& terms, unsigned readers,
                        const std::function<void(const std::string& path)>& found)
{
    ReadAhead readAhead(terms, readers, found);
    const APIRET rc = ForEachSearchFile(dirList, [&](const std::string& path, const std::string&) { readAhead.Add(path); });
    readAhead.Finish();
    return rc;
}

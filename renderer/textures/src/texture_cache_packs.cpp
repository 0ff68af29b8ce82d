// The cache's replacement side: loading and clearing packs, lookups, the inspector's edits of a
// single folder pack and the crash-safe saving of its database.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <new>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>
#include <string_view>

#include "platform/bounded_json.hpp"
#include "prism/render_worker.hpp"
#include "textures/low_mip_cache.hpp"
#include "textures/texture.hpp"
#include "textures/texture_cache.hpp"

#include <fcntl.h>
#include <unistd.h>

namespace Prism {

namespace {

// A database lists a few values a texture; these leave room for hundreds of thousands of
// textures. Its entries are read straight into their records, so within these bounds a crafted
// file costs what its records do, under 100 MB.
constexpr platform::JsonBounds ReplacementDatabaseBounds{16u << 20, 32, 1u << 20};

// The waiting loops in loadReplacements and addReplacement pause with this between looks at the
// stream workers' state. They call it with streamRequestMutex released, so the workers can get the
// lock and make progress.
void sleepOneMillisecond() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

// Writes and flushes the whole file to disk before it is renamed into place.
// A link planted under the temporary name is removed, never followed.
bool writeDurably(const std::filesystem::path& path, const std::string& text) {
    ::unlink(path.c_str());
    // O_EXCL makes the open fail if something has taken the name again since the unlink, so the
    // text only ever goes into a file created here.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < text.size()) {
        // write may take fewer bytes than it was offered, so each round goes on from where the
        // last one stopped. If the first call takes 4096 bytes of a 10000-byte text, the next
        // offers the 5904 bytes that start at offset 4096.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) {
            ::close(fd);
            // The partly written file stays under its temporary name. The caller then never
            // renames it, and the next save unlinks it first.
            return false;
        }
        done += size_t(n);
    }
    const bool synced = ::fsync(fd) == 0;
    // close stands before synced in the condition so that the descriptor is released even when
    // fsync failed. Errors that only show up at close count as a failed write too.
    return ::close(fd) == 0 && synced;
}

// Flushes the directory entry changes made by the renames, which fsync on the file itself does not
// promise. This is best effort: a folder that can't be opened is skipped and the result of the
// flush isn't reported.
void syncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

// Replaces the database in steps: build the text, write it under ".new", keep the previous file as
// ".old", then rename the new one over the target. A failing step skips those after it and returns
// false.
bool saveReplacementDatabaseFile(const std::filesystem::path& folder, const ReplacementDatabase& database) {
    const std::filesystem::path target = folder / ReplacementDatabaseFilename;
    std::filesystem::path newPath = target, oldPath = target;
    // += appends to the file name without a separator, so a target x.json gives x.json.new beside
    // it. Staying in the same folder keeps both names on one file system, which rename needs.
    newPath += ".new";
    oldPath += ".old";
    std::string text;
    try {
        text = writeReplacementDatabase(database);
    } catch (const nlohmann::json::exception& e) {
        std::fprintf(stderr, "JSON writing error: %s\n", e.what());
        return false;
    }
    // The new file is whole on disk before any rename, so a crash at any point leaves either
    // the previous database or the new one under the target's name (or under ".old").
    if (!writeDurably(newPath, text)) return false;
    std::error_code error;
    // On a first save there is no target; exists returns false without an error and the code goes
    // straight to the final rename, leaving no ".old".
    if (std::filesystem::exists(target, error)) {
        // create_hard_link fails when its new name already exists, so the backup of the previous
        // save has to go first.
        if (std::filesystem::exists(oldPath, error)) std::filesystem::remove(oldPath, error);
        // A hard link keeps the target in place until the rename below replaces it at once.
        if (!error) {
            std::filesystem::create_hard_link(target, oldPath, error);
            // A file system without hard links gets the plain move.
            if (error) {
                error.clear();
                std::filesystem::rename(target, oldPath, error);
            }
        }
    }
    // error still holds the outcome of the backup steps, so the target isn't replaced when keeping
    // the old database failed.
    if (!error) std::filesystem::rename(newPath, target, error);
    if (error) {
        std::fprintf(stderr, "%s\n", error.message().c_str());
        return false;
    }
    syncFolder(folder);
    return true;
}

// Reads, bounds, parses and resolves one pack's database. The caller may use database only when
// this returns true. A false return doesn't stop the loading: the pack keeps its index with empty
// path maps, and its low mip cache is still tried.
bool TextureCache::loadPackDatabase(FileSystem& fileSystem, uint32_t packIndex, ReplacementDatabase& database,
                                    ReplacementResolvedPathMap& resolved, ReplacementRequestedPathSet& preload) {
    std::vector<uint8_t> bytes;
    if (!readPackFile(fileSystem, ReplacementDatabaseFilename, bytes, ReplacementDatabaseBounds.max_bytes))
        return false;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::string why;
    if (!platform::json_text_within_bounds(text, ReplacementDatabaseBounds, why)) {
        std::fprintf(stderr, "[prism][pack] %s %s; the pack's database is not used\n", ReplacementDatabaseFilename,
                     why.c_str());
        return false;
    }
    try {
        const bool parsed = parseReplacementDatabase(text, database);
        // text is a view into bytes, so nothing may read it after this line.
        bytes = {};
        if (!parsed) {
            std::fprintf(stderr, "[prism][pack] %s is not valid JSON; the pack's database is not used\n",
                         ReplacementDatabaseFilename);
            return false;
        }
        // Version 5 is the highest accepted and 6 is refused. The check comes before resolvePaths,
        // so resolved and preload are still untouched on this return.
        if (database.config.hashVersion > 5) return false;
        database.resolvePaths(fileSystem, packIndex, resolved, &preload);
        return true;
    } catch (const nlohmann::json::exception& e) {
        std::fprintf(stderr, "JSON parsing error: %s\n", e.what());
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "[prism][pack] %s needs more memory than there is; the pack's database is not used\n",
                     ReplacementDatabaseFilename);
    }
    // Only the exception handlers lead here. resolvePaths may have thrown halfway, so what it had
    // already added is dropped rather than left for a pack whose database counts as not loaded.
    resolved.clear();
    preload.clear();
    return false;
}

bool TextureCache::loadReplacements(const std::vector<ReplacementPackSource>& sources) {
    // The list may be packSources itself, which clearing empties.
    const std::vector<ReplacementPackSource> list = sources;
    // This takes textureMapMutex itself, so it has to run before the lock below. It also means
    // that a source refused further down leaves the earlier packs unloaded.
    clearReplacements();
    std::lock_guard lock(textureMapMutex);
    ReplacementMap& map = textureMap.replacementMap;
    map.packSources = list;

    // The opened packs stay local until every source has been accepted; an early return closes
    // them again and the map never sees a partial set.
    std::vector<std::unique_ptr<FileSystem>> fileSystems;
    bool editable = false;
    for (const ReplacementPackSource& source : list) {
        // A path that cannot even be looked at (no permission on a folder above it, a loop of
        // links) is refused like one of the wrong type, never thrown at the pack thread.
        std::error_code error;
        const std::filesystem::file_status status = std::filesystem::status(source.path, error);
        // A missing path isn't caught here. Its status is neither a regular file nor a directory,
        // so it ends in the last branch of the chain below.
        if (error && error != std::errc::no_such_file_or_directory) {
            std::fprintf(stderr, "[prism][pack] %s cannot be looked at: %s\n", source.path.string().c_str(),
                         error.message().c_str());
            return false;
        }
        if (std::filesystem::is_regular_file(status)) {
            std::unique_ptr<FileSystem> zip = FileSystemZip::create(source.path, source.archiveRoot);
            if (zip == nullptr) {
                std::fprintf(stderr, "Failed to load file system as a pack for replacements.\n");
                return false;
            }
            fileSystems.push_back(std::move(zip));
        } else if (std::filesystem::is_directory(status)) {
            fileSystems.push_back(std::make_unique<FileSystemDirectory>(source.path));
            // Only a directory that is the sole source sets this. The editing methods rely on it
            // when they use index 0 for the pack, its resolved paths and its source folder.
            editable = list.size() == 1;
        } else {
            std::fprintf(stderr, "Failed to identify what type of filesystem the path is.\n");
            return false;
        }
    }

    const size_t packs = fileSystems.size();
    std::vector<ReplacementResolvedPathMap> resolvedPathMaps(packs);
    std::vector<uint32_t> packHashVersions(packs, 0);
    std::vector<ReplacementRequestedPathSet> requestedPaths(packs);
    std::set<uint32_t> versions;
    std::vector<std::unique_ptr<facet::RenderBuffer>> uploadBuffers;
    uint64_t lowMipBytes = 0;
    loaderCommandList->begin();
    // The test compares i before lowering it, so three packs are visited as 2, 1, 0 and an empty
    // list runs no round, without the unsigned index wrapping inside the loop.
    for (size_t i = packs; i-- > 0;) {
        FileSystem& fileSystem = *fileSystems[i];
        ReplacementDatabase database;
        if (loadPackDatabase(fileSystem, uint32_t(i), database, resolvedPathMaps[i], requestedPaths[i])) {
            packHashVersions[i] = database.config.hashVersion;
            versions.insert(database.config.hashVersion);
            // The hash version is read above because the database is moved from here. As editable
            // implies a single pack, this assignment happens at most once.
            if (editable) map.database = std::move(database);
        }
        std::vector<uint8_t> bytes;
        if (readPackFile(fileSystem, LowMipCacheFilename, bytes)) {
            // Each pack gets its own upload buffer, held in the vector because the recorded copies
            // read from it until the fence wait below has returned.
            uploadBuffers.emplace_back();
            if (!loadLowMipCache(*copyWorker->device, *loaderCommandList, bytes.data(), bytes.size(),
                                 uploadBuffers.back(), map.lowMipCacheTextures, lowMipBytes)) {
                std::fprintf(stderr, "Failed to load low mip cache.\n");
            }
        }
    }
    loaderCommandList->end();
    if (!map.lowMipCacheTextures.empty()) {
        const facet::RenderCommandList* lists[] = {loaderCommandList.get()};
        copyWorker->commandQueue->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, loaderFence.get());
        copyWorker->commandQueue->waitForCommandFence(loaderFence.get());
        map.usedTextureBytes += lowMipBytes;
        map.cachedTextureBytes += lowMipBytes;
    }
    // The set has sorted the versions and dropped repeats: packs with 5, 3 and 5 give the list 3,
    // 5. packHashVersions keeps the version for each pack, with 0 where no database was loaded.
    map.hashVersions.assign(versions.begin(), versions.end());
    uploadBuffers.clear();

    // These vectors all run parallel, one element a pack in source order. They must be in place
    // before the requests below are queued, because a request names its pack only by that index.
    map.fileSystems = std::move(fileSystems);
    map.resolvedPathMaps = std::move(resolvedPathMaps);
    map.packHashVersions = std::move(packHashVersions);
    map.requestedPaths = std::move(requestedPaths);
    map.pendingPaths.assign(packs, {});
    map.editable = editable;

    bool queued = false;
    {
        std::lock_guard requestLock(streamRequestMutex);
        for (size_t j = 0; j < packs; ++j) {
            for (const std::string& path : map.requestedPaths[j]) {
                streamRequests.push_back({uint32_t(j), path, true});
                queued = true;
            }
        }
    }
    if (queued) {
        streamRequestChanged.notify_all();
        for (;;) {
            {
                std::lock_guard requestLock(streamRequestMutex);
                // Both conditions are checked under one lock. An empty list alone isn't enough,
                // since a worker may still be busy with a request it has already taken.
                if (streamRequests.empty() && busyStreamWorkers <= 0) break;
            }
            sleepOneMillisecond();
        }
    }
    refreshReplacements(true, 0);
    return true;
}

bool TextureCache::loadReplacementsFromPath(const ReplacementPackSource& source) { return loadReplacements({source}); }

void TextureCache::clearReplacements() {
    waitForStreamIdle(true);
    {
        std::lock_guard lock(streamStatsMutex);
        streamLoadTimeTotal = 0;
        streamLoadCount = 0;
    }
    std::lock_guard lock(textureMapMutex);
    // The upload thread may have queued requests of these packs after the wait above; with the
    // map locked nobody can queue more, so once the workers are idle no one reads the packs.
    waitForStreamIdle(true);
    {
        std::lock_guard queueLock(uploadQueueMutex);
        // The queue holds plain pointers to textures that nobody has taken over yet, so clearing
        // it without the deletes would leak them.
        for (StreamResult& result : streamResultQueue) delete result.texture;
        streamResultQueue.clear();
        replacementCheckQueue.clear();
        // Raised under the same lock that empties the queues, so a thread holding uploadQueueMutex
        // sees both changes or neither.
        ++packGeneration;
    }
    ReplacementMap& map = textureMap.replacementMap;
    textureMap.clearReplacements();
    map.clear(textureMap.evictedTextures);
    map.fileSystems.clear();
    map.resolvedPathMaps.clear();
    map.packHashVersions.clear();
    map.requestedPaths.clear();
    map.pendingPaths.clear();
}

// Runs every live texture through checkReplacement, which receives replacementCheckQueue to fill,
// then wakes the upload side. Callers hold textureMapMutex, and uploadQueueMutex is taken inside
// it; keep that order. Changes that can affect any texture pass filter 0, while an edit of one
// entry passes its hash.
void TextureCache::refreshReplacements(bool clearPending, uint64_t filter) {
    {
        std::lock_guard lock(uploadQueueMutex);
        if (clearPending) replacementCheckQueue.clear();
        for (uint32_t slot = 0; slot < textureMap.textures.size(); ++slot) {
            const Texture* texture = textureMap.textures[slot];
            // Slots can be empty. textures and hashes share the slot index, so a skipped slot must
            // not shift the pairing.
            if (texture == nullptr) continue;
            checkReplacement(textureMap.replacementMap, textureMap.hashes[slot], uint16_t(texture->width),
                             uint16_t(texture->height), texture->tlut, texture->loadTile, texture->bytesTMEM,
                             texture->decodeTMEM, replacementCheckQueue, filter);
        }
    }
    uploadQueueChanged.notify_all();
}

// Answers from the resolved paths alone, so true means that some pack has a file for the hash, not
// that its texture is already loaded.
bool TextureCache::hasReplacement(uint64_t hash) {
    std::lock_guard lock(textureMapMutex);
    const auto& maps = textureMap.replacementMap.resolvedPathMaps;
    for (size_t i = maps.size(); i-- > 0;) {
        if (maps[i].count(hash) != 0) return true;
    }
    return false;
}

// Adds or replaces the entry for one hash in the editable pack and gets its picture shown without
// reloading the pack. Both waits end before textureMapMutex is taken, and the pack is checked only
// under that lock, since it may have changed meanwhile. The database is altered only after the
// file has been read and, if needed, decoded, so a failure there leaves it as it was.
bool TextureCache::addReplacement(uint64_t hash, const std::string& relativePath, ReplacementShift shift) {
    for (;;) {
        {
            std::lock_guard requestLock(streamRequestMutex);
            if (busyStreamWorkers <= 0) break;
        }
        sleepOneMillisecond();
    }
    waitForUploadQueue();
    std::lock_guard lock(textureMapMutex);
    ReplacementMap& map = textureMap.replacementMap;
    if (!map.editable || map.fileSystems.empty()) return false;
    // '\' separators are turned into '/' before the read, so the path names the same file on
    // every system.
    std::string path = relativePath;
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    std::vector<uint8_t> bytes;
    if (!readPackFile(*map.fileSystems[0], path, bytes)) return false;
    const bool alreadyLoaded = map.getLoadedTexture(0, path) != nullptr;
    Texture* texture = nullptr;
    if (!alreadyLoaded) {
        std::unique_ptr<facet::RenderBuffer> staging;
        loaderCommandList->begin();
        texture = loadTextureFromBytes(copyWorker->device, loaderCommandList.get(), bytes, staging);
        // The list is ended before the null check, so a picture that fails to load doesn't leave
        // it open for the next begin.
        loaderCommandList->end();
        if (texture == nullptr) return false;
        const facet::RenderCommandList* lists[] = {loaderCommandList.get()};
        copyWorker->commandQueue->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, loaderFence.get());
        // staging is destroyed at the end of this block, so the copy has to be finished by then.
        copyWorker->commandQueue->waitForCommandFence(loaderFence.get());
    }
    ReplacementTexture entry;
    // The database entry stores the path without a known extension, while relativePath below keeps
    // the full name under which the file was read.
    entry.path = ReplacementDatabase::removeKnownExtension(path);
    entry.hashes.prism = ReplacementDatabase::hashToString(hash);
    entry.operation = ReplacementOperation::Auto;
    entry.shift = shift;
    map.database.addReplacement(entry);

    ReplacementResolvedPath resolved;
    resolved.packIndex = 0;
    resolved.hash = hash;
    resolved.relativePath = path;
    // The requested value is what the entry asks for; the plain one is what the database makes of
    // it. Keeping both lets the effective value be worked out again when a default changes.
    resolved.operation = map.database.resolveOperation(entry.path, ReplacementOperation::Auto);
    resolved.requestedOperation = ReplacementOperation::Auto;
    resolved.shift = map.database.resolveShift(entry.path, shift);
    resolved.requestedShift = shift;
    // Assigning through the index overwrites any earlier file resolved for this hash.
    map.resolvedPathMaps[0][hash] = resolved;
    {
        std::lock_guard queueLock(uploadQueueMutex);
        // A loaded picture only needs its check queued. A new one is handed over as a stream
        // result, with the resolved path filed as pending under the same file path. Both are added
        // under one lock, and the queue owns the texture from then on.
        if (alreadyLoaded) {
            replacementCheckQueue.push_back(resolved);
        } else {
            streamResultQueue.push_back({texture, 0, path, false});
            map.pendingPaths[0].emplace(path, resolved);
        }
    }
    uploadQueueChanged.notify_all();
    return true;
}

// Changes the pack-wide default, works out the effective operation of the resolved paths anew and
// checks all textures again. Checks already queued are kept.
void TextureCache::setReplacementDefaultOperation(ReplacementOperation operation) {
    std::lock_guard lock(textureMapMutex);
    ReplacementMap& map = textureMap.replacementMap;
    if (!map.editable) return;
    map.database.config.defaultOperation = operation;
    map.database.resolveOperations(map.resolvedPathMaps[0]);
    refreshReplacements(false, 0);
}

void TextureCache::setReplacementDefaultShift(ReplacementShift shift) {
    std::lock_guard lock(textureMapMutex);
    ReplacementMap& map = textureMap.replacementMap;
    if (!map.editable) return;
    map.database.config.defaultShift = shift;
    map.database.resolveShifts(map.resolvedPathMaps[0]);
    refreshReplacements(false, 0);
}

void TextureCache::setReplacementOperation(uint64_t hash, ReplacementOperation operation) {
    std::lock_guard lock(textureMapMutex);
    if (!textureMap.replacementMap.editable) return;
    ReplacementTexture entry = textureMap.replacementMap.database.getReplacement(hash);
    // An empty hash marks that the database has no entry for this texture; the setter then changes
    // nothing rather than creating one.
    if (entry.hashes.prism.empty()) return;
    entry.operation = operation;
    updateReplacementEntry(hash, entry);
}

void TextureCache::setReplacementShift(uint64_t hash, ReplacementShift shift) {
    std::lock_guard lock(textureMapMutex);
    if (!textureMap.replacementMap.editable) return;
    ReplacementTexture entry = textureMap.replacementMap.database.getReplacement(hash);
    if (entry.hashes.prism.empty()) return;
    entry.shift = shift;
    updateReplacementEntry(hash, entry);
}

// Stores the changed entry and brings its resolved path into line. The caller must hold
// textureMapMutex and have checked editable, as index 0 is used unchecked here.
void TextureCache::updateReplacementEntry(uint64_t hash, const ReplacementTexture& entry) {
    ReplacementMap& map = textureMap.replacementMap;
    map.database.addReplacement(entry);
    auto it = map.resolvedPathMaps[0].find(hash);
    // An entry can exist without a resolved path. The database still takes the edit, and there is
    // just no effective value to update.
    if (it != map.resolvedPathMaps[0].end()) {
        ReplacementResolvedPath& resolved = it->second;
        resolved.requestedOperation = entry.operation;
        resolved.requestedShift = entry.shift;
        resolved.operation = map.database.resolveOperation(resolved.relativePath, entry.operation);
        resolved.shift = map.database.resolveShift(resolved.relativePath, entry.shift);
    }
    refreshReplacements(false, hash);
}

void TextureCache::removeUnusedReplacementEntries() {
    std::lock_guard lock(textureMapMutex);
    ReplacementMap& map = textureMap.replacementMap;
    if (!map.editable) return;
    std::vector<ReplacementTexture> kept;
    for (const ReplacementTexture& texture : map.database.textures) {
        const bool resolved =
            map.resolvedPathMaps[0].count(ReplacementDatabase::stringToHash(texture.hashes.prism)) != 0;
        // An entry goes only when it has no path and its hash resolves to no file. One with an
        // empty path stays if a file was resolved for its hash.
        if (!texture.path.empty() || resolved) kept.push_back(texture);
    }
    map.database.textures = std::move(kept);
    // The hash map was built for the old list, so it must be rebuilt before the next lookup or
    // edit.
    map.database.buildHashMap();
}

// Saves into the folder of the only source. The map stays locked during the disk writes, so no
// edit can change the database while it is turned into text.
bool TextureCache::saveReplacementDatabase() {
    std::lock_guard lock(textureMapMutex);
    ReplacementMap& map = textureMap.replacementMap;
    if (!map.editable || map.packSources.empty()) return false;
    return saveReplacementDatabaseFile(map.packSources[0].path, map.database);
}

// Sets limits only; nothing is freed in this call. With 0 the file limit is
// ReplacementFileMaxSize, and a budget above that size doesn't raise it.
void TextureCache::setReplacementMemoryBudget(uint64_t bytes) {
    std::lock_guard lock(textureMapMutex);
    textureMap.replacementMap.cachedTextureBytesLimit = bytes;
    // A single picture larger than the whole budget is refused before it is read.
    packFileLimit.store(bytes != 0 ? std::min(bytes, ReplacementFileMaxSize) : ReplacementFileMaxSize);
}

// The three numbers are copied under one lock, so they belong to the same moment.
ReplacementMemoryStats TextureCache::getReplacementMemoryStats() {
    std::lock_guard lock(textureMapMutex);
    const ReplacementMap& map = textureMap.replacementMap;
    return {map.usedTextureBytes, map.cachedTextureBytes, map.cachedTextureBytesLimit};
}

} // namespace Prism

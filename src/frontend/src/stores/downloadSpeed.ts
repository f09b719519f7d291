export interface DownloadStats {
  startTime: number;
  /** Milliseconds since the epoch. */
  lastUpdate: number;
  /** Bytes. */
  totalDownloaded: number;
  /** MB/s, 1 MB = 1,048,576 bytes. */
  speed: number;
}

const MB = 1_048_576;

/**
 * The stats after a progress report of `downloaded` bytes at `now` (ms).
 * Reports less than half a second apart leave the figures alone, so a burst
 * of small reads does not make the speed jump; the speed is smoothed 80/20.
 */
export function nextDownloadStats(stats: DownloadStats | undefined, downloaded: number, now: number): DownloadStats {
  if (!stats) return { startTime: now, lastUpdate: now, totalDownloaded: downloaded, speed: 0 };
  const dt = (now - stats.lastUpdate) / 1000;
  if (!(dt > 0.5)) return stats;
  const instant = Math.max(0, (downloaded - stats.totalDownloaded) / MB / dt);
  const speed = stats.speed > 0 ? stats.speed * 0.8 + instant * 0.2 : instant;
  return { startTime: stats.startTime, lastUpdate: now, totalDownloaded: downloaded, speed };
}

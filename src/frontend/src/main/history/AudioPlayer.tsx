import { useEffect, useRef, useState, type ChangeEvent } from "react";
import { LoaderCircle, Pause, Play } from "lucide-react";
import { commands } from "../../bindings";
import { readRecording } from "../../bridge/framework";
import { fillPercent, timeText } from "./format";

/** A playable address for a recording: its bytes read through the confined file service, as a WAV blob. */
async function recordingSource(fileName: string): Promise<string> {
  const answer = await commands.getAudioFilePath(fileName);
  if (answer.status === "error") throw answer.error;
  const bytes = await readRecording(answer.data);
  return URL.createObjectURL(new Blob([bytes as BlobPart], { type: "audio/wav" }));
}

/** Play button, elapsed time, seek slider and length of one recording; nothing is loaded or set up before the first play. */
export function AudioPlayer({ fileName }: { fileName: string }) {
  const audio = useRef<HTMLAudioElement>(null);
  const [src, setSrc] = useState<string | null>(null);
  const [playing, setPlaying] = useState(false);
  const [loading, setLoading] = useState(false);
  const [duration, setDuration] = useState(0);
  const [current, setCurrent] = useState(0);
  const [dragging, setDragging] = useState(false);
  const dragTime = useRef(0);

  // A blob address holds the bytes until it is released.
  useEffect(() => {
    if (!src) return;
    return () => URL.revokeObjectURL(src);
  }, [src]);

  // The first source starts playing by itself.
  useEffect(() => {
    if (!src || !audio.current) return;
    audio.current.play().catch((e) => console.error("Failed to play the recording:", e));
  }, [src]);

  // While playing, the shown time follows the media on every frame unless the user drags.
  useEffect(() => {
    if (!playing || dragging) return;
    let frame = 0;
    const follow = () => {
      if (audio.current) setCurrent(audio.current.currentTime);
      frame = requestAnimationFrame(follow);
    };
    frame = requestAnimationFrame(follow);
    return () => cancelAnimationFrame(frame);
  }, [playing, dragging]);

  // A drag ends wherever the button or touch is released, and only then moves the media.
  useEffect(() => {
    if (!dragging) return;
    const release = () => {
      if (audio.current) audio.current.currentTime = dragTime.current;
      setDragging(false);
    };
    document.addEventListener("mouseup", release);
    document.addEventListener("touchend", release);
    return () => {
      document.removeEventListener("mouseup", release);
      document.removeEventListener("touchend", release);
    };
  }, [dragging]);

  const toggle = async () => {
    const media = audio.current;
    if (playing) {
      media?.pause();
      return;
    }
    if (src) {
      media?.play().catch((e) => console.error("Failed to play the recording:", e));
      return;
    }
    setLoading(true);
    try {
      setSrc(await recordingSource(fileName));
    } catch (e) {
      console.error("Failed to load the recording:", e);
    } finally {
      setLoading(false);
    }
  };

  const seek = (e: ChangeEvent<HTMLInputElement>) => {
    const time = Number(e.target.value);
    setCurrent(time);
    dragTime.current = time;
    if (!dragging && audio.current) audio.current.currentTime = time;
  };

  const fill = fillPercent(current, duration);
  return (
    <div className="flex items-center gap-2" data-player={fileName}>
      {/* A media element is costly to create (about 2 ms each in Chromium, and the list can hold a thousand):
          it only exists once there is a recording to play. */}
      {src !== null && (
        <audio
          ref={audio}
          src={src}
          preload="metadata"
          onLoadedMetadata={(e) => {
            const length = e.currentTarget.duration;
            if (Number.isFinite(length)) setDuration(length);
            setCurrent(0);
          }}
          onPlay={() => setPlaying(true)}
          onPause={() => setPlaying(false)}
          onEnded={() => {
            setPlaying(false);
            setCurrent(duration);
          }}
        />
      )}
      <button
        type="button"
        aria-label={playing ? "Pause" : "Play"}
        disabled={loading}
        onClick={() => void toggle()}
        className="flex h-7 w-7 shrink-0 items-center justify-center rounded-full bg-primary text-white disabled:opacity-50"
      >
        {loading ? (
          <LoaderCircle size={14} className="animate-spin" aria-hidden="true" />
        ) : playing ? (
          <Pause size={14} aria-hidden="true" />
        ) : (
          <Play size={14} aria-hidden="true" />
        )}
      </button>
      <span className="w-10 text-right text-xs tabular-nums text-mid-gray" data-time="elapsed">
        {timeText(current)}
      </span>
      <input
        type="range"
        min={0}
        max={duration}
        step={0.01}
        value={Math.min(current, duration)}
        onChange={seek}
        onMouseDown={() => setDragging(true)}
        onTouchStart={() => setDragging(true)}
        aria-label="Seek"
        data-fill={fill}
        className="h-1 flex-1 cursor-pointer appearance-none rounded-full"
        style={{ background: `linear-gradient(to right, var(--color-primary) ${fill}%, color-mix(in srgb, var(--color-mid-gray) 30%, transparent) ${fill}%)` }}
      />
      <span className="w-10 text-xs tabular-nums text-mid-gray" data-time="duration">
        {timeText(duration)}
      </span>
    </div>
  );
}

import { useEffect, useRef, useState, type ChangeEvent, type CSSProperties } from "react";
import { commands } from "../../bindings";
import { readRecording } from "../../bridge/framework";
import { fillPercent, timeText } from "./format";
import { iconClass } from "./historyIcons";

/** A playable address for a recording: its bytes read through the confined file service, as a WAV blob. */
async function recordingSource(fileName: string): Promise<string> {
  const answer = await commands.getAudioFilePath(fileName);
  if (answer.status === "error") throw answer.error;
  const bytes = await readRecording(answer.data);
  return URL.createObjectURL(new Blob([bytes as BlobPart], { type: "audio/wav" }));
}

/** The player from its first play on: it loads the recording at once and plays it when it arrives. */
function LivePlayer({ fileName, focusPlay }: { fileName: string; focusPlay: boolean }) {
  const audio = useRef<HTMLAudioElement>(null);
  const [src, setSrc] = useState<string | null>(null);
  const [playing, setPlaying] = useState(false);
  const [loading, setLoading] = useState(true);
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
    if (!src) return;
    audio.current?.play().catch((e) => console.error("Failed to play the recording:", e));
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

  // The press that made this player is the first play.
  const started = useRef(false);
  useEffect(() => {
    if (started.current) return;
    started.current = true;
    void toggle();
  }, []); // eslint-disable-line react-hooks/exhaustive-deps

  // A keyboard press keeps its place: the focus comes back to the button once it can take it again.
  const playButtonRef = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    if (focusPlay && !loading && (document.activeElement === null || document.activeElement === document.body)) playButtonRef.current?.focus();
  }, [focusPlay, loading]);

  const fill = fillPercent(current, duration);
  return (
    <>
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
        ref={playButtonRef}
        disabled={loading}
        onClick={() => void toggle()}
        className={`${playButton} ${
          loading ? `${iconClass("loader")} before:animate-spin` : iconClass(playing ? "pause" : "play")
        }`}
      />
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
        className={sliderClass}
        // The gradient itself is in the style sheet.
        style={{ "--fill": `${fill}%` } as CSSProperties}
      />
      <span className="w-10 text-xs tabular-nums text-mid-gray" data-time="duration">
        {timeText(duration)}
      </span>
    </>
  );
}

const playButton = "flex h-7 w-7 shrink-0 items-center justify-center rounded-full bg-primary text-white [--icon-size:14px] disabled:opacity-50";
const sliderClass = "seek-slider h-1 flex-1 cursor-pointer appearance-none rounded-full";

/**
 * Play button, elapsed time, seek slider and length of one recording. Until its
 * first play the player is plain markup at 0:00 of 0:00, with no state, media
 * or handlers of its own: the list holds a thousand of them.
 */
export function AudioPlayer({ fileName, className = "" }: { fileName: string; className?: string }) {
  const [started, setStarted] = useState<{ focusPlay: boolean } | null>(null);
  return (
    <div className={`flex items-center gap-2 ${className}`} data-player={fileName}>
      {started ? (
        <LivePlayer fileName={fileName} focusPlay={started.focusPlay} />
      ) : (
        <>
          <button
            type="button"
            aria-label="Play"
            // The live player's button takes the focus over from this one.
            onClick={(e) => setStarted({ focusPlay: document.activeElement === e.currentTarget })}
            className={`${playButton} ${iconClass("play")}`}
          />
          <span className="w-10 text-right text-xs tabular-nums text-mid-gray" data-time="elapsed">
            {timeText(0)}
          </span>
          {/* Nothing to seek yet: a bare slider at 0 of 0 (a controlled one costs several times as much to create). */}
          <input type="range" max={0} aria-label="Seek" className={sliderClass} />
          <span className="w-10 text-xs tabular-nums text-mid-gray" data-time="duration">
            {timeText(0)}
          </span>
        </>
      )}
    </div>
  );
}

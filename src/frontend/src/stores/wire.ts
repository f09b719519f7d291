// Records the stores exchange with the native side, as they travel on the wire.
import type { Result } from "../bindings";

export type { AppSettings, Result, ShortcutBinding } from "../bindings";

export interface AudioDevice {
  index: string;
  name: string;
  is_default: boolean;
}

export interface CustomSounds {
  start: boolean;
  stop: boolean;
}

export interface BindingResponse {
  success: boolean;
  binding: import("../bindings").ShortcutBinding | null;
  error: string | null;
}

export interface ModelInfo {
  id: string;
  name: string;
  description: string;
  filename: string;
  url: string | null;
  size_mb: number;
  is_downloaded: boolean;
  is_downloading: boolean;
  partial_size: number;
  is_directory: boolean;
  engine_type: string;
  accuracy_score: number;
  speed_score: number;
  supports_translation: boolean;
  is_recommended: boolean;
  supported_languages: string[];
  supports_language_selection: boolean;
  is_custom: boolean;
}

export interface HistoryEntry {
  id: number;
  file_name: string;
  timestamp: number;
  saved: boolean;
  title: string;
  transcription_text: string;
  post_processed_text: string | null;
  post_process_prompt: string | null;
}

export interface DownloadProgress {
  model_id: string;
  downloaded: number;
  total: number;
  percentage: number;
}

/** A fallible binding failed: an "error" envelope or an exception. */
export function failed<T>(answer: Result<T, string>): answer is { status: "error"; error: string } {
  return answer.status === "error";
}

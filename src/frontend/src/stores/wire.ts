// Records the stores exchange with the native side, as they travel on the wire.
export type {
  AppSettings,
  AudioDevice,
  BindingResponse,
  CustomSounds,
  HistoryEntry,
  ModelInfo,
  Result,
  ShortcutBinding,
} from "../bindings";

export interface DownloadProgress {
  model_id: string;
  downloaded: number;
  total: number;
  percentage: number;
}

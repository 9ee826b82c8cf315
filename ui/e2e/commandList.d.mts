export interface ExportedArg {
  key: string;
  kind: string;
}
export interface ExportedCommand {
  name: string;
  run: 'now' | 'task';
  args: ExportedArg[];
  answer: string;
}
export interface ExportedField {
  key: string;
  kind: string;
  presence: 'required' | 'optional' | 'defaulted';
  values?: string[];
}
export interface ExportedRecord {
  name: string;
  fields?: ExportedField[];
  elements?: string[];
}
export interface CommandList {
  commands: Map<string, ExportedCommand>;
  records: Map<string, ExportedRecord>;
}
export const commandListPath: string;
export function loadCommandList(): CommandList;
export function shapeProblems(
  list: CommandList,
  value: unknown,
  kind: string,
  at?: string,
  values?: string[],
): string[];
export function answerProblems(list: CommandList, command: string, value: unknown): string[];

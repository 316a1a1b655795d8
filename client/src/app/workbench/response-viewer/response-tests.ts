/**
 * The Tests section of the response viewer: what the scripts of one send reported — their
 * errors, one row per test, and their console lines coloured by level.
 */
import { ChangeDetectionStrategy, Component, input } from '@angular/core';
import type { ScriptReport } from '../sending/records';

@Component({
  selector: 'app-response-tests',
  changeDetection: ChangeDetectionStrategy.OnPush,
  templateUrl: './response-tests.html',
  styleUrl: './response-tests.css',
})
export class ResponseTestsComponent {
  readonly report = input.required<ScriptReport>();

  protected levelClass(level: string): string {
    return level === 'error' || level === 'warn' || level === 'info' ? `rt-log-${level}` : '';
  }
}

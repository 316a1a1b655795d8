import { ChangeDetectionStrategy, Component, inject, input } from '@angular/core';
import { ControlContainer, ReactiveFormsModule } from '@angular/forms';

/**
 * The "Email" field of the signed-out forms: the labelled address input for the control
 * `email` of the surrounding form group, marked invalid and followed by `message` while
 * `invalid` is true.
 */
@Component({
  selector: 'app-email-field',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [ReactiveFormsModule],
  // The input joins the form group of the page's own form.
  viewProviders: [{ provide: ControlContainer, useFactory: () => inject(ControlContainer, { skipSelf: true }) }],
  host: { class: 'flex flex-col gap-2' },
  template: `
    <label class="vl-label">
      Email
      <input
        class="vl-input"
        type="email"
        formControlName="email"
        autocomplete="email"
        placeholder="you@company.com"
        [attr.aria-invalid]="invalid()"
      />
    </label>
    @if (invalid()) {
      <p class="vl-field-error">{{ message() }}</p>
    }
  `,
})
export class EmailFieldComponent {
  readonly invalid = input(false);
  readonly message = input('Enter a valid email address.');
}
